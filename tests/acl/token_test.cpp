// Password changes and reset tokens of both versions, with the versions' clocks injected.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "acl/common/password.h"
#include "acl/v1/acl.h"
#include "acl/v2/acl.h"
#include "store_fixture.h"

namespace {

using acltest::At;
using acltest::StoredString;

// Runs the reset and change calls of both versions against one shared store and checks what they
// return and what they leave there. SetUp seeds two users before each test: t1 with login type 0
// and a password, and t2 with login type 1, whose resets are refused. A reset gives a user id and
// a token id, and ChangePasswordToken needs that pair to replace the stored password and stamp the
// token as claimed. Password() reads the raw stored field, so a refused call can be shown to have
// changed nothing. Time moves just where a test calls SetNow, in the seconds that At() takes.
class Tokens : public acltest::StoreTest {
 protected:
  void SetUp() override {
    acltest::StoreTest::SetUp();
    SetNow(0);
    // The seed is a bare MD5 digest, so a password that still equals md5_ has not been rewritten.
    md5_ = acl::Md5Hex("first-pass");
    acltest::InsertJson("acl_users", R"({"_id": "t1", "id": "t1", "loginid": "tess", "email": "tess@example.com",
                                         "enable": true, "logintype": 0, "password": ")" + md5_ + "\"}");
    acltest::InsertJson("acl_users", R"({"_id": "t2", "id": "t2", "loginid": "lars", "email": "lars@example.com",
                                         "enable": true, "logintype": 1})");
  }
  std::string Password() { return StoredString("acl_users", "t1", "password"); }
  std::string md5_;
};

TEST_F(Tokens, ResetHandsOutTheSameValidToken) {
  auto [uid, tid, err] = acl::v2::ResetPassword("tess@example.com");
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(uid, "t1");
  ASSERT_EQ(tid.size(), 32u);
  acl::v2::Token t;
  ASSERT_FALSE(acl::v2::FindByID(t, tid));
  EXPECT_EQ(t.UserID, "t1");
  EXPECT_EQ(t.Purpose, "ChangePassword");
  EXPECT_TRUE(t.Created.Equal(At(0)));
  // The v2 lifetime is 7200 seconds from creation, so a token made at 0 expires at 7200.
  EXPECT_TRUE(t.Expired.Equal(At(7200)));
  EXPECT_TRUE(t.Claimed.IsZero());

  // Half the lifetime has passed, so the token is still valid and the resets below must return it
  // rather than issue another.
  SetNow(3600);
  struct Case {
    // The third case shows that an unknown itype is looked up as an e-mail address.
    const char* param;
    const char* itype;
  } cases[] = {{"tess@example.com", "email"}, {"tess", "loginid"}, {"tess@example.com", "anything"}};
  for (const auto& c : cases) {
    auto [u2, t2, e2] = acl::v2::ResetPasswordByParam(c.param, c.itype);
    EXPECT_FALSE(e2) << e2.Text();
    EXPECT_EQ(u2, "t1");
    EXPECT_EQ(t2, tid) << c.itype;
  }
  // v1.0 sees the same token in the shared collection.
  auto [u1, t1, e1] = acl::v1::ResetPasswordByParam("tess", "loginid");
  EXPECT_EQ(t1, tid);
  // Asking for a reset leaves the old password in force until the token is used.
  EXPECT_EQ(Password(), md5_);
}

TEST_F(Tokens, ResetFailures) {
  struct Case {
    const char* param;
    const char* itype;
    // The user id expected beside the error: empty when nobody was found, but t2 when the user
    // exists and just the login type is refused.
    const char* user;
    const char* text;
  } cases[] = {
      {"nobody@example.com", "email", "", "Username not found"},
      {"tess", "email", "", "Username not found"},  // a login id is no e-mail address
      {"tess@example.com", "loginid", "", "Username not found"},
      {"lars", "loginid", "t2", "Only login type basic permited to change"},
      {"lars@example.com", "email", "t2", "Only login type basic permited to change"},
  };
  for (const auto& c : cases) {
    for (int version : {1, 2}) {
      auto [uid, tid, err] = version == 1 ? acl::v1::ResetPasswordByParam(c.param, c.itype)
                                          : acl::v2::ResetPasswordByParam(c.param, c.itype);
      EXPECT_EQ(err.Text(), c.text) << c.param << " v" << version;
      EXPECT_EQ(uid, c.user);
      EXPECT_TRUE(tid.empty());
    }
  }
  // Ten refused calls, five cases in two versions, must not leave a token record behind.
  auto [n, err] = acltest::Raw().DB(acltest::kDatabase).C("acl_tokens").Count(mongo::Document());
  EXPECT_EQ(n, 0);
}

TEST_F(Tokens, TokenChangesThePasswordOnceAndIsClaimed) {
  // Without a reset there is no token to match, also for the empty token id.
  EXPECT_EQ(acl::v2::ChangePasswordToken("t1", "second-pass", "").Text(), "Token is not match");
  auto [uid, tid, err] = acl::v2::ResetPassword("tess@example.com");
  ASSERT_FALSE(err);
  // With a token now outstanding, an empty id, an id one character too long and the right id under
  // another user all get the same refusal.
  EXPECT_EQ(acl::v2::ChangePasswordToken("t1", "second-pass", "").Text(), "Token is not match");
  EXPECT_EQ(acl::v2::ChangePasswordToken("t1", "second-pass", tid + "x").Text(), "Token is not match");
  EXPECT_EQ(acl::v2::ChangePasswordToken("t2", "second-pass", tid).Text(), "Token is not match");
  EXPECT_EQ(Password(), md5_);

  SetNow(60);
  ASSERT_FALSE(acl::v2::ChangePasswordToken("t1", "second-pass", tid));
  std::string stored = Password();
  // rfind with position 0 tests for a prefix; the rest of the hash is left to checkloginbasic.
  EXPECT_EQ(stored.rfind("pbkdf2-sha256$200000$", 0), 0u) << stored;
  EXPECT_TRUE(acl::v2::checkloginbasic("second-pass", stored).first);
  EXPECT_FALSE(acl::v2::checkloginbasic("first-pass", stored).first);
  acl::v2::Token t;
  ASSERT_FALSE(acl::v2::FindByID(t, tid));
  // Claimed takes the injected time of the change, 60, not the time of the reset.
  EXPECT_TRUE(t.Claimed.Equal(At(60)));

  // Used once: never again, in either version.
  EXPECT_EQ(acl::v2::ChangePasswordToken("t1", "third-pass", tid).Text(), "Get token found : Token has been claimed");
  EXPECT_EQ(acl::v1::ChangePasswordToken("t1", "third-pass", tid).Text(), "Get token found : Token has been claimed");
  EXPECT_EQ(Password(), stored);

  // The next reset issues a new token, one lifetime from its creation.
  SetNow(120);
  // The first token would run until 7200, so a different id at 120 shows that a claimed token is
  // not handed out again.
  auto [u2, t2, e2] = acl::v2::ResetPassword("tess@example.com");
  ASSERT_FALSE(e2) << e2.Text();
  EXPECT_NE(t2, tid);
  acl::v2::Token fresh;
  ASSERT_FALSE(acl::v2::FindByID(fresh, t2));
  EXPECT_TRUE(fresh.Created.Equal(At(120)));
  EXPECT_TRUE(fresh.Expired.Equal(At(120 + 7200)));

  // Saving the user afterwards keeps the new hash.
  acl::v2::User u;
  ASSERT_FALSE(acl::v2::FindByID(u, "t1"));
  // The blank makes the save carry no password; Save must then keep the stored hash instead of
  // overwriting it with an empty text.
  u.Password = "";
  ASSERT_FALSE(acl::v2::Save(u));
  EXPECT_EQ(Password(), stored);
}

TEST_F(Tokens, ExpiredTokenChangesNothing) {
  auto [uid, tid, err] = acl::v1::ResetPassword("tess@example.com");
  ASSERT_FALSE(err);
  acl::v1::Token t;
  ASSERT_FALSE(acl::v1::FindByID(t, tid));
  EXPECT_TRUE(t.Expired.Equal(At(900)));  // the v1.0 lifetime
  SetNow(900);
  auto [still, serr] = acl::v1::GetToken("t1", "ChangePassword");
  EXPECT_EQ(still.ID, tid);  // valid up to and including its Expired
  // One second past Expired is the first moment at which the token is refused.
  SetNow(901);
  EXPECT_EQ(acl::v1::ChangePasswordToken("t1", "second-pass", tid).Text(), "Get token found : Token has been expired");
  EXPECT_EQ(Password(), md5_);
  auto [none, gerr] = acl::v1::GetToken("t1", "ChangePassword");
  EXPECT_TRUE(none.ID.empty());
  EXPECT_EQ(gerr.Text(), "Token has been expired");
  // With no token for the purpose, GetToken returns an empty ID and no error, so a caller has to
  // look at the ID as well as the error.
  auto [other, oerr] = acl::v1::GetToken("t1", "Other");
  EXPECT_TRUE(other.ID.empty());
  EXPECT_FALSE(oerr);
}

TEST_F(Tokens, GetTokenReturnsTheOneExpiringLast) {
  // The longest lifetime is created second, so getting 500 back cannot come from taking the first
  // or the newest record.
  ASSERT_FALSE(acl::v2::CreateToken("t1", "ChangePassword", {100 * toolkit::Duration::Second}));
  ASSERT_FALSE(acl::v2::CreateToken("t1", "ChangePassword", {500 * toolkit::Duration::Second}));
  ASSERT_FALSE(acl::v2::CreateToken("t1", "ChangePassword", {300 * toolkit::Duration::Second}));
  auto [t, err] = acl::v2::GetToken("t1", "ChangePassword");
  ASSERT_FALSE(err);
  EXPECT_TRUE(t.Expired.Equal(At(500)));
  ASSERT_TRUE(t.Claim());
  EXPECT_FALSE(t.Claim());
  // The claimed token is passed over although it expires last, which leaves 300 as the latest
  // usable one.
  auto [next, nerr] = acl::v2::GetToken("t1", "ChangePassword");
  EXPECT_TRUE(next.Expired.Equal(At(300)));
  // At 301 the 500 token is claimed and the 300 and 100 ones have expired, so none is left.
  SetNow(301);
  auto [gone, gerr] = acl::v2::GetToken("t1", "ChangePassword");
  EXPECT_TRUE(gone.ID.empty());
  // The records are walked by expiry, latest first: the last one passed over is the expired one.
  EXPECT_EQ(gerr.Text(), "Token has been expired");
  acl::v2::Token unknown;
  unknown.ID = "never-stored";
  EXPECT_FALSE(unknown.Claim());
}

// Six threads spend one token at once; the claim must be atomic in the store, or two of them could
// both pass the check and change the password.
TEST_F(Tokens, ConcurrentClaimsOfOneTokenLetOneThrough) {
  auto [uid, tid, err] = acl::v2::ResetPassword("tess@example.com");
  ASSERT_FALSE(err);
  std::atomic<int> ok{0}, claimed{0}, winner{-1};
  std::vector<std::thread> threads;
  for (int i = 0; i < 6; ++i) {
    // The index is captured by value because the loop goes on changing it; the counters can be
    // captured by reference since the threads are joined before they go out of scope.
    threads.emplace_back([&, i] {
      auto e = acl::v2::ChangePasswordToken("t1", "racer-" + std::to_string(i), tid);
      if (!e) {
        ++ok;
        winner = i;
      }
      if (e.Text() == "Get token found : Token has been claimed") ++claimed;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok.load(), 1);
  EXPECT_EQ(claimed.load(), 5);
  ASSERT_GE(winner.load(), 0);
  // Checking the stored hash against the winner's password also catches a loser that wrote its own
  // before its claim failed.
  EXPECT_TRUE(acl::v2::checkloginbasic("racer-" + std::to_string(winner.load()), Password()).first);
}

TEST_F(Tokens, ChangePasswordDirectlyAndFromTheOldOne) {
  // The arguments are user id, new password, old password; a wrong old one leaves the stored hash
  // alone.
  EXPECT_EQ(acl::v2::ChangePasswordFromOld("t1", "next", "wrong").Text(), "Acl.ChangePassword: Password not matched");
  EXPECT_EQ(Password(), md5_);
  EXPECT_EQ(acl::v2::ChangePassword("ghost", "x").Text().rfind("Found Error : Acl.Get: ", 0), 0u);
  EXPECT_EQ(acl::v1::ChangePasswordFromOld("ghost", "x", "y").Text().rfind("Found Error : Acl.Get: ", 0), 0u);

  ASSERT_FALSE(acl::v1::ChangePasswordFromOld("t1", "next-pass", "first-pass"));
  std::string stored = Password();
  EXPECT_TRUE(acl::v1::checkloginbasic("next-pass", stored));
  // getlastpassword gives the stored hash itself, and an empty text for an unknown user.
  EXPECT_EQ(acl::v1::getlastpassword("t1"), stored);
  EXPECT_EQ(acl::v2::getlastpassword("ghost"), "");
}

}  // namespace
