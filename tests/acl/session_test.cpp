// Login, sessions with sliding expiry and logout of both versions, with the versions' clocks injected.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acl/common/password.h"
#include "acl/v1/acl.h"
#include "acl/v2/acl.h"
#include "store_fixture.h"

namespace {

using acltest::kFastHashOfPassword;

using acltest::At;


// Logs in through v2 and folds the result into one string, so that tests can compare it directly:
// either the session id or "ERR " followed by the error text. A caller that expects success checks
// that the result does not start with "ERR".
std::string V2Login(const std::string& user, const std::string& pw, bool ldapOn = false) {
  auto [sid, info, err] = acl::v2::Login(user, pw, ldapOn, "", "127.0.0.1:1", "dc=example,dc=com", "", {}, "", "",
                                         "", "", false, "", {}, false);
  if (err) return "ERR " + err.Text();
  EXPECT_EQ(sid.size(), 32u);
  return sid;
}

// Five users cover the login paths: a normal one, one with login type 2, a disabled one, a
// directory user without a stored password (type 1), and one whose password is still an MD5
// digest.
class Sessions : public acltest::StoreTest {
 protected:
  void SetUp() override {
    // The base set-up drops the collections, so it has to run before the users are inserted.
    acltest::StoreTest::SetUp();
    // The arguments are pasted into the JSON text without escaping, so they must not contain
    // quotes or backslashes.
    auto user = [](const std::string& id, const std::string& login, const std::string& pw, bool enable, int type) {
      acltest::InsertJson("acl_users", "{\"_id\": \"" + id + "\", \"id\": \"" + id + "\", \"loginid\": \"" + login +
                                           "\", \"password\": \"" + pw + "\", \"enable\": " +
                                           (enable ? "true" : "false") + ", \"logintype\": " + std::to_string(type) +
                                           ", \"loginconf\": {\"address\": \"127.0.0.1:1\"}}");
    };
    user("u-admin", "admin", kFastHashOfPassword, true, 0);
    user("u-two", "two", kFastHashOfPassword, true, 2);
    user("u-off", "off", kFastHashOfPassword, false, 0);
    user("u-dir", "dir", "", true, 1);
    user("u-old", "old", acl::Md5Hex("old-pass"), true, 0);
  }
};

// Each row runs the same credentials through both versions, whose texts differ. The two "off" rows
// show the order of the checks: a disabled user with the right password is told the account is not
// active, while a wrong password gets the ordinary password error and so does not reveal the
// disabled state.
TEST_F(Sessions, LoginFailureTexts) {
  struct Case {
    const char* user;
    const char* pw;
    const char* v2;
    const char* v1;
  } cases[] = {
      {"ghost", "password", "Invalid Login ID / Password", "Username not found"},
      {"Admin", "password", "Invalid Login ID / Password", "Username not found"},
      {"admin", "wrong", "Invalid Login ID / Password", "Username and password is incorrect"},
      {"admin", "", "Invalid Login ID / Password", "Username and password is incorrect"},
      {"off", "password", "LoginID is not active", "Username is not active"},
      {"off", "wrong", "Invalid Login ID / Password", "Username and password is incorrect"},
      // v1.0 has no LDAP switch: it tries the user's stored directory, which refuses.
      {"dir", "password", "LDAP feature is disabled", "Username and password is incorrect"},
      {"dir", "", "LDAP feature is disabled", "Username and password is incorrect"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(V2Login(c.user, c.pw), std::string("ERR ") + c.v2) << c.user << "/" << c.pw;
    auto [sid, err] = acl::v1::Login(c.user, c.pw);
    EXPECT_EQ(err.Text(), c.v1) << c.user << "/" << c.pw;
    EXPECT_TRUE(sid.empty());
  }
  // No failed login stored a session.
  auto [n, err] = acltest::Raw().DB(acltest::kDatabase).C("acl_sessions").Count(mongo::Document());
  // The collection was emptied in SetUp, so a count of 0 covers all the failed attempts above, in
  // both versions.
  EXPECT_EQ(n, 0);
}

// User "two" has login type 2, which is neither the basic type 0 nor the directory type 1, and is
// still checked against the stored hash.
TEST_F(Sessions, AnyOtherLoginTypeUsesTheStoredHash) {
  EXPECT_NE(V2Login("two", "password").rfind("ERR", 0), 0u);
  auto [sid, err] = acl::v1::Login("two", "password");
  EXPECT_FALSE(err) << err.Text();
}

TEST_F(Sessions, NewSessionLivesOneLifetime) {
  // The clock stands still from here, so the expiry can be compared exactly: login time plus the
  // lifetime the fixture sets, 7200 s for v2 and 900 s for v1.
  SetNow(0);
  std::string sid = V2Login("admin", "password");
  acl::v2::Session s;
  ASSERT_FALSE(acl::v2::FindByID(s, sid));
  EXPECT_EQ(s.UserID, "u-admin");
  EXPECT_EQ(s.LoginID, "admin");
  EXPECT_TRUE(s.Created.Equal(At(0)));
  EXPECT_TRUE(s.Expired.Equal(At(7200)));
  EXPECT_TRUE(s.Country.empty());

  auto [sid1, err] = acl::v1::Login("admin", "password");
  ASSERT_FALSE(err);
  acl::v1::Session s1;
  ASSERT_FALSE(acl::v1::FindByID(s1, sid1));
  EXPECT_TRUE(s1.Expired.Equal(At(900)));
  EXPECT_NE(sid1, sid);
}

TEST_F(Sessions, ExpirySlidesFromEachCheck) {
  SetNow(0);
  std::string sid = V2Login("admin", "password");
  auto expired = [&] {
    acl::v2::Session s;
    EXPECT_FALSE(acl::v2::FindByID(s, sid));
    return s.Expired;
  };
  // FindByID reads the expiry from the store, which is written only when the slid expiry is more
  // than the lag of 60 s ahead. The active steps move it much further than that: the check at 3600
  // moves it from 7200 to 10800, so the new value can be read back at once.
  struct Step {
    int64_t now;
    bool active;
    int64_t expiredAfter;
  } steps[] = {
      {3600, true, 3600 + 7200},    // half a lifetime in: a full lifetime from this check
      {10800, true, 10800 + 7200},  // Expired equal to now still counts as active
      {18001, false, 18000},        // one second late: refused, unchanged
      {18002, false, 18000},        // and stays refused
  };
  for (const auto& st : steps) {
    SetNow(st.now);
    EXPECT_EQ(acl::v2::IsSessionIDActive(sid), st.active) << st.now;
    EXPECT_TRUE(expired().Equal(At(st.expiredAfter))) << st.now << ": " << expired().String();
  }
  // The refusal also holds for the user lookup, which reports the expiry as an error and gives no
  // user id.
  auto [uid, err] = acl::v2::FindUserBySessionID(sid);
  EXPECT_EQ(err.Text(), "Session has been expired");
  EXPECT_TRUE(uid.empty());
}

TEST_F(Sessions, FindUserBySessionSlidesToo) {
  SetNow(0);
  auto [sid, lerr] = acl::v1::Login("admin", "password");
  ASSERT_FALSE(lerr);
  // At 600 s the v1 session, due to end at 900, is still alive. The lookup moves its end to 600 +
  // 900 = 1500, which is far enough ahead of the stored value to be written.
  SetNow(600);
  auto [uid, err] = acl::v1::FindUserBySessionID(sid);
  EXPECT_FALSE(err);
  EXPECT_EQ(uid, "u-admin");
  acl::v1::Session s;
  ASSERT_FALSE(acl::v1::FindByID(s, sid));
  EXPECT_TRUE(s.Expired.Equal(At(1500)));

  // The user behind the session is gone.
  acl::v1::User u;
  // Deleting needs just the id. The session itself is still valid afterwards, so the error must
  // come from the user lookup and carries its own prefix before the store's text.
  u.ID = "u-admin";
  ASSERT_FALSE(acl::v1::Delete(u));
  auto [uid2, err2] = acl::v1::FindUserBySessionID(sid);
  EXPECT_EQ(err2.Text().rfind("Find user by id found : Acl.Get: ", 0), 0u) << err2.Text();

  // An unknown session fails one step earlier, while the session is read, so the text starts
  // directly with the store's prefix.
  auto [uid3, err3] = acl::v2::FindUserBySessionID("unknown");
  EXPECT_EQ(err3.Text().rfind("Acl.Get: ", 0), 0u) << err3.Text();
}

TEST_F(Sessions, LogoutEndsTheSession) {
  SetNow(0);
  std::string sid = V2Login("admin", "password");
  SetNow(10);
  EXPECT_FALSE(acl::v2::Logout(sid));
  // Logout sets the expiry to the current time, 10, and an expiry equal to now still counts as
  // active. The clock therefore has to move on by a second before the session is refused.
  SetNow(11);
  EXPECT_FALSE(acl::v2::IsSessionIDActive(sid));
  EXPECT_EQ(acl::v2::FindUserBySessionID(sid).second.Text(), "Session has been expired");
  EXPECT_EQ(acl::v2::Logout(sid).Text(), "Session id is expired");
  // The record stays, with the logout time as its expiry.
  acl::v2::Session s;
  ASSERT_FALSE(acl::v2::FindByID(s, sid));
  EXPECT_TRUE(s.Expired.Equal(At(10)));

  EXPECT_EQ(acl::v2::Logout("unknown").Text().rfind("Get session, Found error : Acl.Get: ", 0), 0u);
  EXPECT_EQ(acl::v1::Logout("").Text().rfind("Get session, Found error : ", 0), 0u);
  // The activity check has no error to return: an empty or unknown id is simply not active,
  // whereas Logout reports it.
  EXPECT_FALSE(acl::v2::IsSessionIDActive(""));
  EXPECT_FALSE(acl::v1::IsSessionIDActive("unknown"));
}

TEST_F(Sessions, LifetimeInForceAtTheCheck) {
  SetNow(0);
  std::string sid = V2Login("admin", "password");
  // The session was created with an expiry of 7200, but the check at 100 applies the lifetime in
  // force at that moment and sets the end to 100 + 60 = 160. At 161 it is refused, although the
  // original expiry is still far away.
  acl::v2::SetExpiredDuration({60 * toolkit::Duration::Second});
  SetNow(100);
  EXPECT_TRUE(acl::v2::IsSessionIDActive(sid));
  SetNow(161);
  EXPECT_FALSE(acl::v2::IsSessionIDActive(sid));
}

TEST_F(Sessions, Md5PasswordIsStoredAnewOnLogin) {
  const std::string md5 = acl::Md5Hex("old-pass");
  // A failed login must leave the digest as it is; only a password that has been proved right can
  // be hashed anew.
  EXPECT_EQ(V2Login("old", "wrong"), "ERR Invalid Login ID / Password");
  EXPECT_EQ(acltest::StoredString("acl_users", "u-old", "password"), md5);

  EXPECT_NE(V2Login("old", "old-pass").rfind("ERR", 0), 0u);
  // The successful login replaced the digest with a salted hash of the same password, at the full
  // iteration count.
  std::string stored = acltest::StoredString("acl_users", "u-old", "password");
  EXPECT_EQ(stored.rfind("pbkdf2-sha256$200000$", 0), 0u) << stored;
  EXPECT_TRUE(acl::CheckPassword("old-pass", stored).match);
  // Still logs in, in both versions, and the wrong password is still refused.
  EXPECT_NE(V2Login("old", "old-pass").rfind("ERR", 0), 0u);
  auto [sid, err] = acl::v1::Login("old", "old-pass");
  EXPECT_FALSE(err) << err.Text();
  EXPECT_EQ(acl::v1::Login("old", "md5").second.Text(), "Username and password is incorrect");
  // The later logins, right and wrong, leave the text unchanged. A second rewrite would show here,
  // because a new salt would give a different text.
  EXPECT_EQ(acltest::StoredString("acl_users", "u-old", "password"), stored);
}

TEST_F(Sessions, V1StoresAnMd5PasswordAnewToo) {
  // This user has no "logintype" key at all, and the login still goes by the stored password.
  acltest::InsertJson("acl_users", R"({"_id": "u-v1", "id": "u-v1", "loginid": "vee", "enable": true,
                                       "password": ")" + acl::Md5Hex("vee-pass") + "\"}");
  auto [sid, err] = acl::v1::Login("vee", "vee-pass");
  ASSERT_FALSE(err) << err.Text();
  std::string stored = acltest::StoredString("acl_users", "u-v1", "password");
  EXPECT_EQ(stored.rfind("pbkdf2-sha256$", 0), 0u) << stored;
  EXPECT_TRUE(acl::v1::checkloginbasic("vee-pass", stored));
  EXPECT_FALSE(acl::v1::checkloginbasic("vee-pass!", stored));
  // The hash written by v1 is also readable by v2, which adds its own login error text to a
  // mismatch.
  auto [ok, cerr] = acl::v2::checkloginbasic("x", stored);
  EXPECT_FALSE(ok);
  EXPECT_EQ(cerr.Text(), "Invalid Login ID / Password");
}

}  // namespace
