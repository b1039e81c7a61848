// The nightly master-task reconciliation on the fixture's base against the embedded store, driven by a
// fake clock that only the fake sleeper moves: when a night's run starts, what it writes, its lines, and
// the failures it survives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <map>
#include <mutex>
#include <functional>
#include <string>
#include <vector>

#include "dalven/filter.h"
#include "dalven/query.h"
#include "failing_store/failing_store.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/m.h"
#include "toolkit/time.h"

namespace rudev_extract_test {
namespace {

using rudev_controllers_test::Capture;
using rudev_controllers_test::ServerTest;
using toolkit::M;
using toolkit::Time;
using toolkit::Value;

toolkit::Duration ReconSecs(int64_t s) { return toolkit::Duration{s * toolkit::Duration::Second}; }

// The instant of a civil time of the process's zone.
Time LocalAt(int year, int month, int day, int hour, int minute) {
  // std::tm counts years from 1900 and months from 0. With tm_isdst at -1, mktime works out
  // daylight saving itself: 00:20 on 14 May in EST5EDT becomes 04:20 UTC, where 0 would give
  // 05:20. The result depends on the zone in force at the call, so Zone() has to come first.
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_isdst = -1;
  return Time::Unix(static_cast<int64_t>(std::mktime(&tm)));
}

// Runs the task on the fixture's shared base, so the clock, sleeper, run flag, last-run time,
// collection and process zone are all state that one test could leave to the next.
class MasterTaskRecon : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    Clear();
    base_->RUNNING_MASTER_TASK_RECON = false;
    // The zero time stands for no earlier run, so a test's first night is not taken for one
    // already done.
    base_->RUNNING_MASTER_TASK_RECON_TIME = Time();
  }
  void TearDown() override {
    // The installed functions hold references to the test's local variables, which are gone by
    // now; they must not stay on the shared base.
    base_->MasterTaskReconClock = nullptr;
    base_->MasterTaskReconSleeper = nullptr;
    base_->RUNNING_MASTER_TASK_RECON = false;
    base_->RUNNING_MASTER_TASK_RECON_TIME = Time();
    Clear();
    Zone("UTC");
    ServerTest::TearDown();
  }
  static void Zone(const char* tz) {
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  // The delete has no filter, so it empties the collection. Exec returns an error, and a false
  // result means success.
  static void Clear() {
    auto q = base_->Ctx->Connection->NewQuery()->From("MasterTask")->Delete();
    ASSERT_FALSE(q->Exec(M()));
    q->Close();
  }
  // Stores one task. An absent date or empty status leaves its field out of the document
  // altogether. SlippageStatus starts as "stale", which matches none of the expected results, so a
  // changed value shows that the run wrote it.
  static void Task(const std::string& id, const Value& planned, const Value& latest, const std::string& status = "") {
    M doc{{"_id", id}, {"TaskName", "Go live " + id}, {"SlippageStatus", "stale"}, {"Country", "SG"}};
    if (!status.empty()) doc.Set("TaskStatus", Value(status));
    if (!planned.IsAbsent()) doc.Set("GoLiveDate", planned);
    if (!latest.IsAbsent()) doc.Set("LatestGoLiveDate", latest);
    auto q = base_->Ctx->Connection->NewQuery()->From("MasterTask")->Insert();
    ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}}));
    q->Close();
  }
  static std::map<std::string, M> Tasks() {
    std::map<std::string, M> out;
    for (M& r : AppRows("MasterTask")) out[r.GetString("_id")] = r;
    return out;
  }

  // The fake clock: the 30-second look moves it by `look`, the 10-second pause by 10 seconds (and runs
  // `duringPause`); the task ends once the clock reaches `until`.
  struct FakeNight {
    Time now, until;
    int64_t look = 30;
    std::vector<Time> pauses;
    std::function<void()> duringPause;
  };
  // Runs the task on the calling thread until the sleeper returns false, and returns what it
  // printed. Only the 30-second look compares the clock with `until`; the pause returns true even
  // when it passes that time, so a run that has begun is carried through. With `until` one second
  // after the start, exactly one run fits.
  static std::string Run(FakeNight& n) {
    base_->MasterTaskReconClock = [&n] { return n.now; };
    base_->MasterTaskReconSleeper = [&n](int64_t seconds) {
      if (seconds == 10) {
        // Taken before the clock moves, so each entry is the instant at which a run reached its
        // pause.
        n.pauses.push_back(n.now);
        if (n.duringPause) n.duringPause();
        n.now = n.now.Add(ReconSecs(10));
        return true;
      }
      EXPECT_EQ(seconds, 30);
      n.now = n.now.Add(ReconSecs(n.look));
      return n.now.Before(n.until);
    };
    Capture out(1);
    base_->RunMasterTaskReconTask();
    return out.Stop();
  }
  static size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

TEST_F(MasterTaskRecon, StartedAt0020OnThe14thItPrintsTheStartAtOnceAndUpdatesTenSecondsLater) {
  Task("t1", Time::Date(2026, 5, 1), Time::Date(2026, 6, 1));
  for (const char* zone : {"UTC", "EST5EDT"}) {
    SCOPED_TRACE(zone);
    Zone(zone);
    // Both passes use the same base; without this the first zone's run would still be on record
    // when the second zone starts.
    base_->RUNNING_MASTER_TASK_RECON_TIME = Time();
    FakeNight n;
    n.now = LocalAt(2026, 5, 14, 0, 20);
    // The pause takes the clock to 00:20:10 and the first look to 00:20:40, past `until`, so there
    // is no second run.
    n.until = n.now.Add(ReconSecs(20));
    std::string statusDuringPause;
    n.duringPause = [&] { statusDuringPause = Tasks()["t1"].GetString("SlippageStatus"); };
    {
      // The first pass leaves "Delay" behind. Putting "stale" back lets the second pass show again
      // that nothing is written before the pause ends.
      auto q = base_->Ctx->Connection->NewQuery()->From("MasterTask")->Where(dalven::Eq("_id", "t1"))->Update();
      ASSERT_FALSE(q->Exec(M{{"data", Value(M{{"SlippageStatus", "stale"}})}}));
      q->Close();
    }
    const std::string printed = Run(n);
    ASSERT_EQ(n.pauses.size(), 1u) << printed;
    EXPECT_EQ(n.pauses[0].UnixSec(), LocalAt(2026, 5, 14, 0, 20).UnixSec());  // no look before the run
    EXPECT_EQ(statusDuringPause, "stale");
    EXPECT_EQ(Tasks()["t1"].GetString("SlippageStatus"), "Delay");
    EXPECT_EQ(Count(printed, "## [START] RECONCILE_MASTER_TASK :  " + LocalAt(2026, 5, 14, 0, 20).Local().String()), 1u)
        << printed;
    EXPECT_EQ(Count(printed, "## [FINISH] RECONCILE_MASTER_TASK :  "), 1u) << printed;
    // Elapsed time comes from the fake clock, which only the pause moves during a run, hence
    // exactly 10s.
    EXPECT_EQ(Count(printed, "## [ELAPSED TIME] RECONCILE_MASTER_TASK :  10s\n"), 1u) << printed;
    // The recorded time is the start of the run, 00:20:00, and not its end at 00:20:10.
    EXPECT_EQ(base_->RUNNING_MASTER_TASK_RECON_TIME.UnixSec(), LocalAt(2026, 5, 14, 0, 20).UnixSec());
    EXPECT_FALSE(base_->RUNNING_MASTER_TASK_RECON);
  }
}

// 01:00 is outside the midnight hour, so the task waits for the next one. 00:20 on 1 June is
// inside it, yet the first of the month is passed over and the run comes on the 2nd.
TEST_F(MasterTaskRecon, StartedAt0100ItWaitsForTheNextMidnightHourAndOnTheFirstForTheSecond) {
  Task("t1", Time::Date(2027, 5, 1), Time::Date(2027, 4, 1));  // still ahead of the nights below
  struct Case {
    const char* what;
    Time start, until, firstRun;
  } cases[] = {
      {"01:00 on the 14th", LocalAt(2026, 5, 14, 1, 0), LocalAt(2026, 5, 15, 0, 10), LocalAt(2026, 5, 15, 0, 0)},
      {"00:20 on the 1st", LocalAt(2026, 6, 1, 0, 20), LocalAt(2026, 6, 2, 0, 10), LocalAt(2026, 6, 2, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    base_->RUNNING_MASTER_TASK_RECON_TIME = Time();
    FakeNight n;
    // After the run at 00:00:00 the pause leaves 00:00:10, and the looks at 00:01:10 to 00:09:10
    // still fall in the same hour before `until`. They are what would expose a repeated run.
    n.look = 60;  // a minute a look keeps the night short
    n.now = c.start;
    n.until = c.until;
    const std::string printed = Run(n);
    ASSERT_EQ(n.pauses.size(), 1u) << printed;  // once that night, not again in the same hour
    EXPECT_EQ(n.pauses[0].UnixSec(), c.firstRun.UnixSec());
    EXPECT_EQ(Tasks()["t1"].GetString("SlippageStatus"), "Ahead of Schedule");
  }
}

TEST_F(MasterTaskRecon, TheStatusFollowsTheTwoDatesAndOnlyItIsWritten) {
  // Go-lives after the night of 14 May 2026: their two dates decide.
  Task("late", Time::Date(2027, 5, 1), Time::Date(2027, 5, 2));
  Task("early", Time::Date(2027, 5, 2), Time::Date(2027, 5, 1));
  // The same instant written in two zones: 11:00 at eight hours ahead is 03:00 UTC. Comparing the
  // civil fields instead of the instants would report a delay.
  Task("same", Time::Date(2027, 5, 2, 3), Time::Date(2027, 5, 2, 11, 0, 0, 0, 8 * 3600, "SGT"));
  Task("unset", Value(), Value());
  // Go-lives whose dates passed before that night: late unless live, whatever the plan says.
  Task("passed", Time::Date(2026, 5, 2), Time::Date(2026, 5, 1), "Started");
  Task("passed-live", Time::Date(2026, 5, 2), Time::Date(2026, 5, 2), "C");
  FakeNight n;
  n.now = LocalAt(2026, 5, 14, 0, 5);
  n.until = n.now.Add(ReconSecs(1));
  // Written meanwhile by another writer: stays as written.
  n.duringPause = [] {
    auto q = base_->Ctx->Connection->NewQuery()->From("MasterTask")->Where(dalven::Eq("_id", "late"))->Update();
    EXPECT_FALSE(q->Exec(M{{"data", Value(M{{"TaskName", "Renamed meanwhile"}})}}));
    q->Close();
  };
  const std::string printed = Run(n);
  auto tasks = Tasks();
  EXPECT_EQ(tasks["late"].GetString("SlippageStatus"), "Delay") << printed;
  EXPECT_EQ(tasks["early"].GetString("SlippageStatus"), "Ahead of Schedule");
  EXPECT_EQ(tasks["same"].GetString("SlippageStatus"), "No Change");
  EXPECT_EQ(tasks["unset"].GetString("SlippageStatus"), "No Change");
  EXPECT_EQ(tasks["passed"].GetString("SlippageStatus"), "Delay");
  EXPECT_EQ(tasks["passed-live"].GetString("SlippageStatus"), "No Change");
  EXPECT_EQ(tasks["late"].GetString("TaskName"), "Renamed meanwhile");
  EXPECT_EQ(tasks["early"].GetString("Country"), "SG");
  // A missing date counts as no change and must not be filled in by the update.
  EXPECT_FALSE(tasks["unset"].Has("GoLiveDate"));
}

// With no tasks the run is still a normal one: it prints its start, finish and elapsed lines and
// reports no error.
TEST_F(MasterTaskRecon, AnEmptyCollectionPrintsTheThreeLines) {
  FakeNight n;
  n.now = LocalAt(2026, 5, 14, 0, 5);
  n.until = n.now.Add(ReconSecs(1));
  const std::string printed = Run(n);
  EXPECT_EQ(Count(printed, "## [START] RECONCILE_MASTER_TASK :  "), 1u) << printed;
  EXPECT_EQ(Count(printed, "## [FINISH] RECONCILE_MASTER_TASK :  "), 1u) << printed;
  EXPECT_EQ(Count(printed, "## [ELAPSED TIME] RECONCILE_MASTER_TASK :  "), 1u) << printed;
  EXPECT_EQ(Count(printed, "[ERROR SCHEDULER]"), 0u) << printed;
  EXPECT_TRUE(Tasks().empty());
}

TEST_F(MasterTaskRecon, AFailedReadEndsThatNightOnlyAndTheNextNightRuns) {
  Task("t1", Time::Date(2026, 5, 1), Time::Date(2026, 6, 1));
  FakeNight n;
  n.look = 60;
  n.now = LocalAt(2026, 5, 14, 0, 5);
  n.until = LocalAt(2026, 5, 15, 0, 30);
  failing_store::FailOperations fail(failing_store::FailNth("READ", "MasterTask", 1));
  n.duringPause = [&] {
    // The pause is recorded before this function is called, so size 2 means the second night's
    // pause. "stale" at that point proves that the failed night wrote nothing.
    if (n.pauses.size() == 2) { EXPECT_EQ(Tasks()["t1"].GetString("SlippageStatus"), "stale"); }
  };
  const std::string printed = Run(n);
  EXPECT_EQ(Count(printed, "[ERROR SCHEDULER]  MASTER TASK DATA  :  injected failure\n"), 1u) << printed;
  // Two pauses over both nights also show that the failed run is not tried again within its own
  // midnight hour.
  ASSERT_EQ(n.pauses.size(), 2u) << printed;
  // The failed night's pause and the minute looks put the next night's first look at 00:00:10.
  EXPECT_EQ(n.pauses[1].UnixSec(), LocalAt(2026, 5, 15, 0, 0).Add(ReconSecs(10)).UnixSec());
  EXPECT_EQ(Count(printed, "## [FINISH] RECONCILE_MASTER_TASK"), 1u) << printed;  // the second night's
  EXPECT_EQ(Tasks()["t1"].GetString("SlippageStatus"), "Delay");
  // The failed night must clear the flag as well, not only a finished one.
  EXPECT_FALSE(base_->RUNNING_MASTER_TASK_RECON);
}

TEST_F(MasterTaskRecon, AFailedUpdateIsPrintedAndTheOtherTasksAreStillUpdated) {
  Task("a", Time::Date(2026, 5, 1), Time::Date(2026, 6, 1));
  Task("b", Time::Date(2026, 5, 1), Time::Date(2026, 6, 1));
  Task("c", Time::Date(2026, 5, 1), Time::Date(2026, 6, 1));
  FakeNight n;
  n.now = LocalAt(2026, 5, 14, 0, 5);
  n.until = n.now.Add(ReconSecs(1));
  std::string printed;
  {
    // The second of three updates fails, so the run has to go on to the third after printing the
    // error.
    failing_store::FailOperations fail(failing_store::FailNth("UPDATE", "MasterTask", 2));
    printed = Run(n);
  }
  EXPECT_EQ(Count(printed, "[ERROR SCHEDULER]  MASTER TASK DATA  :  injected failure\n"), 1u) << printed;
  int delayed = 0;
  for (auto& [id, t] : Tasks()) delayed += t.GetString("SlippageStatus") == "Delay";
  // Only the number is checked, because the test does not rely on the order in which the tasks are
  // updated.
  EXPECT_EQ(delayed, 2);
  EXPECT_EQ(Count(printed, "## [FINISH] RECONCILE_MASTER_TASK"), 1u) << printed;
}

// Here the clock and sleeper are called from the task's own thread, so `now` and `ended` are
// touched only under the mutex. The sleeper never really waits: it moves the clock on, lets the
// 10-second pause through, and ends the task at the first 30-second look, which comes after the
// run.
TEST_F(MasterTaskRecon, TheStartedTaskRunsOnItsOwnThreadAndEndsWithItsSleeper) {
  Task("t1", Time::Date(2026, 5, 1), Time::Date(2026, 6, 1));
  std::mutex mu;
  std::condition_variable cv;
  bool ended = false;
  Time now = LocalAt(2026, 5, 14, 0, 5);
  base_->MasterTaskReconClock = [&] {
    std::lock_guard lock(mu);
    return now;
  };
  base_->MasterTaskReconSleeper = [&](int64_t seconds) {
    std::lock_guard lock(mu);
    now = now.Add(ReconSecs(seconds));
    if (seconds == 30) {
      ended = true;
      cv.notify_all();
      return false;
    }
    return true;
  };
  base_->RUNNING_MASTER_TASK_RECON = true;  // cleared by the start
  Capture out(1);
  ASSERT_FALSE(base_->Reconcile_Master_Task());
  {
    std::unique_lock lock(mu);
    // The limit is in real seconds and only keeps a stuck task from hanging the test. The
    // predicate covers a task that ended before the wait began.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return ended; }));
  }
  // `ended` is signalled from inside the sleeper, when the task's thread has yet to return. The
  // task is therefore stopped before the output is read, and outside the block above so that the
  // mutex is free.
  base_->StopMasterTaskRecon();
  const std::string printed = out.Stop();
  EXPECT_EQ(Count(printed, "## [FINISH] RECONCILE_MASTER_TASK"), 1u) << printed;
  EXPECT_EQ(Tasks()["t1"].GetString("SlippageStatus"), "Delay");
  EXPECT_FALSE(base_->RUNNING_MASTER_TASK_RECON);
}

}  // namespace
}  // namespace rudev_extract_test
