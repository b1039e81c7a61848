// The nightly runner's rule and loop: when a run is due, the mark set for the run and cleared after it
// (a failure escaping the job included), and a wake that a stop cuts short.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "apps/shared/nightly_runner.h"
#include "toolkit/time.h"

namespace {

using toolkit::Time;

// Checks the nightly runner from its rule outwards: when a run is due, what one tick does, how the
// loop repeats, and how a stop ends a sleep. Times, job and sleeper are handed in, so the rule,
// the tick and the loop are tested without waiting for the clock. A due tick holds the mark while
// the job runs and moves the last run to now.
TEST(NightlyRunner, ARunIsDueInHourZeroOfAnotherDayOfTheMonth) {
  struct Case {
    const char* what;
    Time last, now;
    bool due;
  } cases[] = {
      {"00:20 on the 14th after a run on the 13th", Time::Date(2026, 5, 13, 0, 1), Time::Date(2026, 5, 14, 0, 20), true},
      {"00:59:59 still hour zero", Time::Date(2026, 5, 13), Time::Date(2026, 5, 14, 0, 59, 59), true},
      {"01:00 is too late", Time::Date(2026, 5, 13), Time::Date(2026, 5, 14, 1, 0), false},
      {"the same day again", Time::Date(2026, 5, 14, 0, 0), Time::Date(2026, 5, 14, 0, 30), false},
      {"the zero time's day is 1: not on the 1st", Time(), Time::Date(2026, 6, 1, 0, 10), false},
      {"the zero time: the 2nd runs", Time(), Time::Date(2026, 6, 2, 0, 10), true},
      {"only the day of the month counts", Time::Date(2026, 4, 14), Time::Date(2026, 5, 14, 0, 10), false},
      {"the hour of the zone shown", Time(), Time::Date(2026, 5, 14, 5, 30).In(-5 * 3600, "EST"), true},
  };
  // In the last case 05:30 less five hours is 00:30, so the hour is read in the time's own zone.
  for (const Case& c : cases) EXPECT_EQ(appshared::NightlyRunDue(c.last, c.now), c.due) << c.what;
}

TEST(NightlyRunner, TheMarkIsSetForTheRunAndClearedOnEveryWayOut) {
  for (bool throws : {false, true}) {
    SCOPED_TRACE(throws);
    std::atomic<bool> mark{false};
    Time last;
    const Time now = Time::Date(2026, 5, 14, 0, 5);
    bool markDuringRun = false;
    std::vector<std::string> failures;
    // An exception from the job does not leave the tick: it reaches the failure callback as an
    // error, and the tick still reports that it ran.
    const bool ran = appshared::NightlyTick(
        mark, last, now,
        [&] {
          markDuringRun = mark;
          if (throws) throw std::runtime_error("store went away");
        },
        [&](const toolkit::Error& e) { failures.push_back(e.Text()); });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(markDuringRun);
    EXPECT_FALSE(mark);
    // The last run moves on even after a failure, so a failed job is not tried again in the same
    // hour.
    EXPECT_EQ(last, now);
    EXPECT_EQ(failures, throws ? std::vector<std::string>{"store went away"} : std::vector<std::string>{});
    // The same hour again: not due.
    EXPECT_FALSE(appshared::NightlyTick(mark, last, now, [] { FAIL(); }, nullptr));
  }
  // A mark already set blocks a run that is otherwise due, and the last run stays untouched, so
  // that run remains due.
  bool held = true;
  Time last;
  EXPECT_FALSE(appshared::NightlyTick(held, last, Time::Date(2026, 5, 14, 0, 5), [] { FAIL(); }, nullptr));
  EXPECT_TRUE(last.IsZero());
}

TEST(NightlyRunner, TheLoopLooksThenSleepsTheIntervalUntilTheSleeperSaysNo) {
  int looks = 0;
  std::vector<int64_t> sleeps;
  appshared::RunNightly([&] { ++looks; },
                        [&](int64_t s) {
                          sleeps.push_back(s);
                          // The third sleep answers false; as each look comes before its sleep,
                          // that makes three looks and no fourth.
                          return sleeps.size() < 3;
                        },
                        30);
  EXPECT_EQ(looks, 3);
  EXPECT_EQ(sleeps, (std::vector<int64_t>{30, 30, 30}));
}

TEST(NightlyRunner, AStopCutsAWakeShortForGood) {
  appshared::NightlyWake wake;
  EXPECT_TRUE(wake.Sleep(0));
  // Starts as true, so the false below can come just from the interrupted sleep.
  std::atomic<bool> answer{true};
  std::thread sleeper([&] { answer = wake.Sleep(3600); });
  // The stop may arrive before the thread has begun to sleep; it has to be remembered, or the join
  // would wait the full hour.
  wake.Stop();
  sleeper.join();
  EXPECT_FALSE(answer);
  EXPECT_FALSE(wake.Sleep(3600));
}

}  // namespace
