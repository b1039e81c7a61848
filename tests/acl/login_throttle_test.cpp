// The login throttle on its own, driven by a hand-set clock: the schedule of waits, the window after
// which failures no longer count, counting per login id and per address, settling attempts, and
// attempts sent at the same time.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "acl/common/login_throttle.h"

namespace {

using acl::LoginThrottle;
using acl::LoginThrottleSettings;
using toolkit::Duration;
using toolkit::Time;

constexpr int64_t kMs = Duration::Millisecond;
constexpr int64_t kSec = Duration::Second;

const Time kT0 = Time::Date(2026, 3, 1, 10, 0, 0);
Time At(int64_t ns) { return kT0.Add(Duration{ns}); }

TEST(LoginThrottle, WaitDoublesUpToTheCap) {
  LoginThrottleSettings defaults;
  LoginThrottleSettings tight;
  tight.failures = 3;
  tight.maxWait = Duration{5 * kSec};
  LoginThrottleSettings off;
  off.failures = 0;
  LoginThrottleSettings noWait;
  noWait.maxWait = Duration{0};
  struct Case {
    const char* name;
    const LoginThrottleSettings& settings;
    int64_t counted;
    int64_t wait;
  };
  const Case cases[] = {
      {"defaults 0", defaults, 0, 0},          {"defaults 4", defaults, 4, 0},
      {"defaults 5", defaults, 5, 1 * kSec},   {"defaults 6", defaults, 6, 2 * kSec},
      {"defaults 7", defaults, 7, 4 * kSec},   {"defaults 8", defaults, 8, 8 * kSec},
      {"defaults 9", defaults, 9, 16 * kSec},  {"defaults 10", defaults, 10, 30 * kSec},
      {"defaults 69", defaults, 69, 30 * kSec}, {"defaults huge", defaults, 1000000, 30 * kSec},
      {"tight 2", tight, 2, 0},                {"tight 3", tight, 3, 1 * kSec},
      {"tight 5", tight, 5, 4 * kSec},         {"tight 6", tight, 6, 5 * kSec},
      {"off", off, 50, 0},                     {"no wait", noWait, 50, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(acl::ThrottleWait(c.counted, c.settings).ns, c.wait) << c.name;
}

// Each failure beyond the fifth pushes the next admitted attempt further out: an attempt one
// nanosecond early is refused, one on time is admitted.
TEST(LoginThrottle, AttemptsFollowTheSchedule) {
  LoginThrottle t;
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(t.Admit("ann", "", kT0)) << i;
  const int64_t waits[] = {1 * kSec, 2 * kSec, 4 * kSec, 8 * kSec, 16 * kSec, 30 * kSec, 30 * kSec};
  int64_t last = 0;
  for (int64_t wait : waits) {
    EXPECT_EQ(t.WaitLeft("ann", "", At(last)).ns, wait);
    EXPECT_FALSE(t.Admit("ann", "", At(last + wait - 1))) << wait;
    EXPECT_TRUE(t.Admit("ann", "", At(last + wait))) << wait;
    last += wait;
  }
}

TEST(LoginThrottle, RefusedAttemptsAreNotCounted) {
  LoginThrottle t;
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(t.Admit("ann", "10.0.0.1", kT0));
  for (int i = 0; i < 100; ++i) ASSERT_FALSE(t.Admit("ann", "10.0.0.1", At(i * 5 * kMs)));
  // Still the first wait, as if the refused ones had never come.
  EXPECT_TRUE(t.Admit("ann", "10.0.0.1", At(1 * kSec)));
}

TEST(LoginThrottle, FailuresOlderThanTheWindowNoLongerCount) {
  LoginThrottle t;
  for (int i = 0; i < 12; ++i) t.Admit("ann", "10.0.0.1", At(i * 30 * kSec));
  const int64_t lastFailure = 11 * 30 * kSec;
  EXPECT_EQ(t.WaitLeft("ann", "10.0.0.1", At(lastFailure)).ns, 30 * kSec);
  // Fifteen minutes after the eighth failure only four remain in the window: no wait at all.
  const int64_t quiet = 7 * 30 * kSec + 15 * Duration::Minute;
  EXPECT_EQ(t.WaitLeft("ann", "10.0.0.1", At(quiet)).ns, 0);
  EXPECT_TRUE(t.Admit("ann", "10.0.0.1", At(quiet)));

  // A longer quiet time starts the count afresh: five free attempts, then the first wait again.
  const int64_t later = quiet + 16 * Duration::Minute;
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(t.Admit("ann", "10.0.0.1", At(later))) << i;
  EXPECT_FALSE(t.Admit("ann", "10.0.0.1", At(later)));
  EXPECT_EQ(t.WaitLeft("ann", "10.0.0.1", At(later)).ns, 1 * kSec);

  LoginThrottleSettings shortWindow;
  shortWindow.window = Duration{1 * Duration::Minute};
  LoginThrottle s;
  s.Configure(shortWindow);
  for (int i = 0; i < 5; ++i) s.Admit("bob", "", kT0);
  EXPECT_FALSE(s.Admit("bob", "", At(999 * kMs)));
  EXPECT_TRUE(s.Admit("bob", "", At(1 * Duration::Minute + 1)));
}

TEST(LoginThrottle, CountsPerLoginIdAndPerAddress) {
  struct Attempt {
    std::string id, address;
  };
  struct Case {
    const char* name;
    std::vector<Attempt> failures;  // all at the same instant
    Attempt next;
    bool admitted;
  };
  const std::vector<Case> cases = {
      {"one id, one address", {{"ann", "A"}, {"ann", "A"}, {"ann", "A"}, {"ann", "A"}, {"ann", "A"}}, {"ann", "A"}, false},
      {"one id, any address", {{"ann", "A"}, {"ann", "B"}, {"ann", "C"}, {"ann", "D"}, {"ann", "E"}}, {"ann", "F"}, false},
      {"one address, any id", {{"a", "A"}, {"b", "A"}, {"c", "A"}, {"d", "A"}, {"e", "A"}}, {"f", "A"}, false},
      {"other id elsewhere", {{"ann", "A"}, {"ann", "A"}, {"ann", "A"}, {"ann", "A"}, {"ann", "A"}}, {"bob", "B"}, true},
      {"address not known", {{"a", ""}, {"b", ""}, {"c", ""}, {"d", ""}, {"e", ""}}, {"f", ""}, true},
      {"four only", {{"ann", "A"}, {"ann", "A"}, {"ann", "A"}, {"bob", "A"}}, {"ann", "A"}, true},
      // An id that looks like an address is still an id.
      {"ids and addresses apart", {{"A", "x"}, {"A", "y"}, {"A", "z"}, {"A", "v"}}, {"ann", "A"}, true},
  };
  for (const Case& c : cases) {
    LoginThrottle t;
    for (const Attempt& a : c.failures) ASSERT_TRUE(t.Admit(a.id, a.address, kT0)) << c.name;
    EXPECT_EQ(t.Admit(c.next.id, c.next.address, kT0), c.admitted) << c.name;
  }
}

TEST(LoginThrottle, SettledAttempts) {
  LoginThrottle t;
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(t.Admit("ann", "A", kT0));
  // A success forgets the id's failures; the address keeps its own, less this attempt.
  ASSERT_TRUE(t.Admit("ann", "A", At(1)));
  t.Succeeded("ann", "A", At(1));
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(t.Admit("ann", "B", At(2))) << i;
  ASSERT_TRUE(t.Admit("bob", "A", At(3)));  // the address's fifth
  EXPECT_FALSE(t.Admit("carol", "A", At(3)));

  // An attempt that checked no password is taken back for both.
  LoginThrottle u;
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(u.Admit("ann", "A", kT0));
  ASSERT_TRUE(u.Admit("ann", "A", At(1)));
  u.Uncounted("ann", "A", At(1));
  EXPECT_EQ(u.WaitLeft("ann", "A", At(1)).ns, 0);
  ASSERT_TRUE(u.Admit("ann", "A", At(1)));
  EXPECT_EQ(u.WaitLeft("ann", "A", At(1)).ns, 1 * kSec);

  u.Reset();
  EXPECT_EQ(u.WaitLeft("ann", "A", At(1)).ns, 0);
}

// Attempts that arrive together are counted as they are admitted, so a burst cannot slip past the
// limit before the first of its checks has failed.
TEST(LoginThrottle, ABurstGetsNoMoreThanTheLimit) {
  LoginThrottle t;
  std::atomic<int> admitted{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 16; ++i)
    threads.emplace_back([&] {
      for (int j = 0; j < 10; ++j)
        if (t.Admit("ann", "10.0.0.9", kT0)) ++admitted;
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(admitted.load(), 5);
}

TEST(LoginThrottle, TheTableStaysBounded) {
  LoginThrottle t;
  const int64_t n = static_cast<int64_t>(LoginThrottle::kMaxKeys) + 10;
  for (int64_t i = 0; i < n; ++i) t.Admit("user" + std::to_string(i), "", At(i));
  // Room was made by forgetting the quietest ids; the newest are still counted.
  const std::string newest = "user" + std::to_string(n - 1);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(t.Admit(newest, "", At(n)));
  EXPECT_FALSE(t.Admit(newest, "", At(n)));
}

}  // namespace
