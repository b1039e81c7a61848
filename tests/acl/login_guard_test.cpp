// What a refused login gives away and how fast logins can be guessed, for both versions: the
// password-hash work of unknown and known login ids, and the login throttle driven by the versions'
// injected clocks (no test waits).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "acl/common/password.h"
#include "acl/v1/acl.h"
#include "acl/v2/acl.h"
#include "store_fixture.h"

namespace {

using acltest::kFastHashOfPassword;


struct Outcome {
  std::string sid;
  std::string err;
};

Outcome V2(const std::string& user, const std::string& pw, const std::string& address) {
  auto [sid, info, err] = acl::v2::Login(user, pw, false, "", "", "", "", {}, "", "", "", "", false, "", {}, false,
                                         address);
  return {sid, err.Text()};
}
Outcome V1(const std::string& user, const std::string& pw, const std::string& address) {
  auto [sid, err] = acl::v1::Login(user, pw, address);
  return {sid, err.Text()};
}

struct Version {
  const char* name;
  std::function<Outcome(const std::string&, const std::string&, const std::string&)> login;
  const char* unknown;  // the refusal of an unknown login id
  const char* wrong;    // the refusal of a wrong password, and of an attempt that came too early
};
const Version kVersions[] = {
    {"v2", V2, "Invalid Login ID / Password", "Invalid Login ID / Password"},
    {"v1", V1, "Username not found", "Username and password is incorrect"},
};

class LoginGuard : public acltest::StoreTest {
 protected:
  void SetUp() override {
    acltest::StoreTest::SetUp();
    auto user = [](const std::string& id, const std::string& login, const std::string& pw) {
      acltest::InsertJson("acl_users", "{\"_id\": \"" + id + "\", \"id\": \"" + id + "\", \"loginid\": \"" + login +
                                           "\", \"password\": \"" + pw +
                                           "\", \"enable\": true, \"logintype\": 0}");
    };
    user("u-fast", "fast", kFastHashOfPassword);
    user("u-full", "full", acl::HashPassword("password"));
    user("u-md5", "md5", acl::Md5Hex("password"));
    user("u-none", "none", "");
    user("u-ann", "ann", kFastHashOfPassword);
    SetNow(0);
  }
};

TEST_F(LoginGuard, EveryRefusalCostsTheSameHashWork) {
  const uint64_t kNew = acl::kPasswordIterations;
  struct Case {
    const char* user;
    const char* pw;
    uint64_t work;
  };
  const Case cases[] = {
      {"ghost", "password", kNew},  // no such login id
      {"Fast", "password", kNew},   // no such login id either: ids are exact
      {"full", "wrong", kNew},      // a stored hash of the current form
      {"md5", "wrong", kNew},       // an older MD5 digest
      {"none", "password", kNew},   // a user stored without a password
      {"fast", "wrong", 1},         // a stored hash costs the iterations it names
  };
  for (const Version& v : kVersions) {
    for (const Case& c : cases) {
      acl::v1::ResetLoginThrottle();
      acl::v2::ResetLoginThrottle();
      uint64_t before = acl::PasswordHashWork();
      Outcome o = v.login(c.user, c.pw, "10.0.0.1");
      uint64_t work = acl::PasswordHashWork() - before;
      EXPECT_TRUE(o.sid.empty()) << v.name << " " << c.user;
      EXPECT_FALSE(o.err.empty()) << v.name << " " << c.user;
      EXPECT_EQ(work, c.work) << v.name << " " << c.user;
    }
  }
}

TEST_F(LoginGuard, AfterFiveFailuresAttemptsMustWait) {
  for (const Version& v : kVersions) {
    SCOPED_TRACE(v.name);
    SetNow(0);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(v.login("ann", "wrong", "10.0.0.1").err, v.wrong) << i;

    // Too early: refused with the usual text, the right password unchecked.
    uint64_t before = acl::PasswordHashWork();
    Outcome early = v.login("ann", "password", "10.0.0.2");
    EXPECT_EQ(early.err, v.wrong);
    EXPECT_TRUE(early.sid.empty());
    EXPECT_EQ(acl::PasswordHashWork(), before);

    // One second on, the right password logs in, and the login id's failures are forgotten.
    SetNow(1);
    Outcome ok = v.login("ann", "password", "10.0.0.2");
    EXPECT_EQ(ok.err, "");
    EXPECT_EQ(ok.sid.size(), 32u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(v.login("ann", "wrong", "10.0.0.3").err, v.wrong) << i;
    EXPECT_EQ(v.login("ann", "password", "10.0.0.3").err, v.wrong);

    // After the window nothing is left of them.
    SetNow(1 + 15 * 60 + 1);
    EXPECT_EQ(v.login("ann", "password", "10.0.0.3").err, "");
  }
}

TEST_F(LoginGuard, UnknownIdsAndAddressesAreCountedToo) {
  for (const Version& v : kVersions) {
    SCOPED_TRACE(v.name);
    acl::v1::ResetLoginThrottle();
    acl::v2::ResetLoginThrottle();
    SetNow(0);
    // An unknown id is slowed exactly like a known one: its sixth attempt is refused as early.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(v.login("ghost", "x", "10.0.1." + std::to_string(i)).err, v.unknown);
    uint64_t before = acl::PasswordHashWork();
    EXPECT_EQ(v.login("ghost", "x", "10.0.1.9").err, v.wrong);
    EXPECT_EQ(acl::PasswordHashWork(), before);

    // Five failures from one address, each for another id: that address waits, others do not.
    for (int i = 0; i < 5; ++i) v.login("guess" + std::to_string(i), "x", "10.0.2.1");
    EXPECT_EQ(v.login("fast", "password", "10.0.2.1").err, v.wrong);
    EXPECT_EQ(v.login("fast", "password", "10.0.2.2").err, "");
  }
}

// A login id is printed before it is checked: a line break in it must not forge a line.
TEST_F(LoginGuard, ALoginIdCannotForgeAProgressLine) {
  testing::internal::CaptureStdout();
  Outcome o = V2("x\n# Login SUCCESS", "password", "10.0.0.7");
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(o.err, "Invalid Login ID / Password");
  EXPECT_EQ(printed.find("\n# Login SUCCESS"), std::string::npos) << printed;
  EXPECT_NE(printed.find("x\\n# Login SUCCESS"), std::string::npos) << printed;
}

TEST_F(LoginGuard, SettingsComeFromTheVersion) {
  acl::LoginThrottleSettings s;
  s.failures = 2;
  s.maxWait = toolkit::Duration{3 * toolkit::Duration::Second};
  acl::v2::SetLoginThrottle(s);
  EXPECT_EQ(acl::v2::LoginThrottleSettings().failures, 2);
  EXPECT_EQ(acl::v1::LoginThrottleSettings().failures, 5);
  SetNow(0);
  V2("ann", "wrong", "");
  V2("ann", "wrong", "");
  EXPECT_EQ(V2("ann", "password", "").err, "Invalid Login ID / Password");
  EXPECT_EQ(V1("ann", "password", "").err, "");  // v1 counts its own attempts
  SetNow(1);
  EXPECT_EQ(V2("ann", "password", "").err, "");

  // Switched off: no attempt ever waits.
  s.failures = 0;
  acl::v2::SetLoginThrottle(s);
  for (int i = 0; i < 8; ++i) V2("ann", "wrong", "");
  EXPECT_EQ(V2("ann", "password", "").err, "");
}

}  // namespace
