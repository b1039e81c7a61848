// The login throttle over HTTP: failed logins counted per login id and per client address (the
// connection's peer, whatever the headers say), the answer texts unchanged, and the wait measured on
// the access control's clock, which the tests move by hand.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "acl/v2/acl.h"
#include "portal/fixture.h"
#include "toolkit/convert.h"
#include "toolkit/time.h"

namespace portaltest {
namespace {

const char* kInvalid = "Invalid Login ID / Password";

// Sets the access control's clock to the real time of its making, moved on only by Advance.
class HandClock {
 public:
  HandClock() : offset_(std::make_shared<std::atomic<int64_t>>(0)) {
    toolkit::Time base = toolkit::Time::Now();
    auto offset = offset_;
    acl::v2::SetClock([base, offset] { return base.Add(toolkit::Duration{offset->load()}); });
  }
  ~HandClock() { acl::v2::SetClock(nullptr); }
  void Advance(int64_t seconds) { *offset_ += seconds * toolkit::Duration::Second; }

 private:
  std::shared_ptr<std::atomic<int64_t>> offset_;
};

Browser From(const std::string& address) {
  Browser b;
  b.source = address;
  return b;
}

std::string Message(const Response& r) { return r.json.IsNil() ? r.body : r.json.GetString("Message"); }

TEST(LoginThrottle, AnIdWaitsAfterFiveFailures) {
  Clear("applications");
  AddGroup("THROTTLE_G", "Throttle", {});
  AddUser("throttle-user", "throttle-pw", {"THROTTLE_G"});
  HandClock clock;
  Browser b = From("127.0.0.2");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Message(b.Login("throttle-user", "nope")), kInvalid) << i;

  // Too early, from here or from elsewhere: the usual refusal, the right password unchecked.
  Response early = b.Login("throttle-user", "throttle-pw");
  EXPECT_EQ(early.json.GetString("Status"), "NOK") << early.body;
  EXPECT_EQ(Message(early), kInvalid);
  Browser other = From("127.0.0.3");
  EXPECT_EQ(Message(other.Login("throttle-user", "throttle-pw")), kInvalid);
  EXPECT_EQ(toolkit::ToString(SessionValue(other.SessionToken(), "sessionid")), "");

  clock.Advance(1);
  Response ok = other.Login("throttle-user", "throttle-pw");
  EXPECT_EQ(ok.json.GetString("Status"), "OK") << ok.body;
}

TEST(LoginThrottle, AnAddressWaitsWhateverItsHeadersSay) {
  Clear("applications");
  AddGroup("THROTTLE_G", "Throttle", {});
  AddUser("address-user", "address-pw", {"THROTTLE_G"});
  HandClock clock;
  Browser guesser = From("127.0.0.4");
  for (int i = 0; i < 5; ++i) {
    guesser.extraHeaders = {"X-Forwarded-For: 10.1.0." + std::to_string(i), "X-Real-IP: 10.2.0." + std::to_string(i)};
    EXPECT_EQ(Message(guesser.Login("nobody-" + std::to_string(i), "guess")), kInvalid) << i;
  }
  guesser.extraHeaders = {"X-Forwarded-For: 10.1.0.99"};
  EXPECT_EQ(Message(guesser.Login("address-user", "address-pw")), kInvalid);

  // Another address is not slowed by them.
  Browser user = From("127.0.0.5");
  Response ok = user.Login("address-user", "address-pw");
  EXPECT_EQ(ok.json.GetString("Status"), "OK") << ok.body;
}

}  // namespace
}  // namespace portaltest
