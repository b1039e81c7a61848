// Sliding expiry kept in memory: the store is written only when its expiry lags too far behind, and
// still an expired session is refused at once, a logout ends a session at once, and a restart of the
// process shortens a session by at most the lag. The clock is injected; the real embedded store is
// underneath.
#include <gtest/gtest.h>

#include <string>

#include "acl/v2/acl.h"
#include "mongo/session.h"
#include "store_fixture.h"

namespace {

using acltest::kFastHashOfPassword;

using acltest::At;


class Slides : public acltest::StoreTest {
 protected:
  void SetUp() override {
    acltest::StoreTest::SetUp();
    acltest::InsertJson("acl_users", std::string(R"({"_id": "u-admin", "id": "u-admin", "loginid": "admin",
                                                      "enable": true, "logintype": 0, "password": ")") +
                                         kFastHashOfPassword + "\"}");
    SetNow(0);
    auto [sid, info, err] =
        acl::v2::Login("admin", "password", false, "", "", "", "", {}, "", "", "", "", false, "", {}, false);
    ASSERT_FALSE(err) << err.Text();
    sid_ = sid;
  }
  // The expiry in the store, in seconds after At(0).
  int64_t Stored() {
    acl::v2::Session s;
    EXPECT_FALSE(acl::v2::FindByID(s, sid_));
    return s.Expired.Sub(At(0)).ns / toolkit::Duration::Second;
  }
  bool Check(int64_t now) {
    SetNow(now);
    return acl::v2::IsSessionIDActive(sid_);
  }
  std::string sid_;
};

// Lifetime 7200 s, lag 60 s (the defaults the fixture leaves). The slid expiry is the one that counts.
TEST_F(Slides, ExpiredSessionIsRefusedAtOnce) {
  struct Step {
    int64_t now;
    bool active;
    int64_t stored;  // the store's expiry after the check
  } steps[] = {
      {30, true, 7200},       // slid to 7230 in memory only
      {60, true, 7200},       // 7260: exactly the lag ahead of the store, still no write
      {61, true, 7261},       // 61 s ahead: written
      {100, true, 7261},      // 7300 in memory
      {7280, true, 14480},    // past the stored 7261, within the slid 7300: active, and written
      {7300, true, 14480},    // 14500 in memory, the store 20 s behind
      {14501, false, 14480},  // one second past the slid expiry: refused, the store untouched
      {14502, false, 14480},  // and it stays refused
  };
  for (const auto& st : steps) {
    EXPECT_EQ(Check(st.now), st.active) << st.now;
    EXPECT_EQ(Stored(), st.stored) << st.now;
  }
  EXPECT_EQ(acl::v2::FindUserBySessionID(sid_).second.Text(), "Session has been expired");
}

// A session slid in memory past its stored expiry ends at the logout, whoever writes it: this
// process's Logout, or another process (a raw write of the expiry to the store).
TEST_F(Slides, LogoutEndsTheSessionAtOnce) {
  struct Case {
    const char* name;
    bool here;
  } cases[] = {{"Logout", true}, {"another process", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();  // a fresh login at 0
    ASSERT_TRUE(Check(30));  // 7230 in memory, 7200 stored
    SetNow(7210);            // the stored expiry has passed, the slid one not
    if (c.here) {
      EXPECT_FALSE(acl::v2::Logout(sid_));
    } else {
      auto [doc, err] = mongo::Document::FromJson(R"({"$set": {"expired": {"$date": {"$numberLong": ")" +
                                                  std::to_string(At(7210).UnixMilliSec()) + R"("}}}})");
      ASSERT_FALSE(err) << err.Text();
      auto [sel, serr] = mongo::Document::FromJson(R"({"_id": ")" + sid_ + "\"}");
      ASSERT_FALSE(serr);
      auto uerr = acltest::Raw().DB(acltest::kDatabase).C("acl_sessions").UpdateOne(sel, doc);
      ASSERT_FALSE(uerr.second) << uerr.second.Text();
    }
    EXPECT_EQ(Stored(), 7210);
    EXPECT_FALSE(Check(7211));
    EXPECT_EQ(Stored(), 7210);
    EXPECT_EQ(acl::v2::FindUserBySessionID(sid_).second.Text(), "Session has been expired");
    EXPECT_EQ(acl::v2::Logout(sid_).Text(), "Session id is expired");
  }
}

// After a restart (the memory of slid expiries gone) a session ends at its stored expiry, at most the
// lag before the slid one; a lag of zero writes every check.
TEST_F(Slides, RestartShortensASessionByAtMostTheLag) {
  struct Case {
    int64_t lag;
  } cases[] = {{60}, {25}, {0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lag);
    SetUp();
    acl::v2::PackageStore().SetSlideWriteLag({c.lag * toolkit::Duration::Second});
    int64_t last = 0;
    for (int64_t now = 7; now <= 1000; now += 7) {
      ASSERT_TRUE(Check(now)) << now;
      last = now;
    }
    const int64_t slid = last + 7200;
    acl::v2::PackageStore().Slides().ForgetAll();  // the restart
    const int64_t stored = Stored();
    EXPECT_GE(stored, slid - c.lag);
    EXPECT_LE(stored, slid);
    EXPECT_TRUE(Check(slid - c.lag)) << "alive until at most the lag before the slid expiry";
    SetUp();
    acl::v2::PackageStore().SetSlideWriteLag({c.lag * toolkit::Duration::Second});
    for (int64_t now = 7; now <= 1000; now += 7) ASSERT_TRUE(Check(now));
    acl::v2::PackageStore().Slides().ForgetAll();
    EXPECT_FALSE(Check(Stored() + 1)) << "the stored expiry is all a restarted process knows";
  }
}

// The lag is never more than a tenth of the lifetime.
TEST_F(Slides, LagIsATenthOfShortLifetimes) {
  acl::v2::SetExpiredDuration({300 * toolkit::Duration::Second});
  EXPECT_EQ(acl::v2::PackageStore().SlideWriteLag().ns, 30 * toolkit::Duration::Second);
  acl::v2::SetExpiredDuration({7200 * toolkit::Duration::Second});
  EXPECT_EQ(acl::v2::PackageStore().SlideWriteLag().ns, 60 * toolkit::Duration::Second);
}

}  // namespace
