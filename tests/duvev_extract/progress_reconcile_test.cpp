// The daily progress reconciliation driven by a fake clock and sleeper: when a pass is due, which
// applications it takes, what it writes, and the failures it survives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "dalven/filter.h"
#include "dalven/query.h"
#include "extract_fixture.h"
#include "failing_store/failing_store.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace duvev_extract_test {
namespace {

using duvev::controllers::BaseController;
using duvev_controllers_test::Capture;
using toolkit::List;
using toolkit::M;
using toolkit::ObjectId;
using toolkit::Time;
using toolkit::Value;

const std::string kReconAppC = "5a1b000000000000000000c3";

toolkit::Duration ReconSeconds(int64_t s) { return toolkit::Duration{s * toolkit::Duration::Second}; }

// The instant of a local civil time of the process's zone.
Time ReconLocalAt(int year, int month, int day, int hour, int minute, int second = 0) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  return Time::Unix(static_cast<int64_t>(std::mktime(&tm)));
}

// A clock that only the sleeper moves. The 3-second look advances it by `tick`, the 10-second wait of an
// application by `appWait`; the task stops once the clock reaches `until`.
struct ReconFakeTime {
  Time now;
  Time until;
  int64_t tick = 3;
  int64_t appWait = 10;
  int appWaits = 0;
  std::vector<Time> passStarts;

  void Attach(BaseController* b) {
    b->ReconcileClock = [this] { return now; };
    b->ReconcileSleeper = [this](int64_t seconds) {
      if (seconds == 10) {
        ++appWaits;
        now = now.Add(ReconSeconds(appWait));
        return true;
      }
      now = now.Add(ReconSeconds(tick));
      return now.Before(until);
    };
  }
};

// Runs the task to the fake clock's end; the printed lines.
std::string ReconRunTask(BaseController& b) {
  Capture out(1);
  b.RunReconcileTask();
  return out.Stop();
}

size_t ReconCount(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class ProgressReconcile : public ExtractTest {
 protected:
  void SetUp() override {
    ExtractTest::SetUp();
    Drop("ss_application");
    for (const std::string& app : {kAppA, kAppB, kReconAppC}) Drop(Initiatives(app));
  }
  void TearDown() override {
    Drop("ss_application");
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    ExtractTest::TearDown();
  }
  static std::string Initiatives(const std::string& app) { return base_->AppTableNameNoKey(app, "Initiative"); }
  static void App(const std::string& id, const std::string& name, const std::vector<std::string>& values) {
    ObjectId oid;
    ASSERT_TRUE(ObjectId::FromHex(id, &oid));
    List fields;
    for (const std::string& v : values) fields.push_back(Value(M{{"key", "CF1"}, {"value", v}}));
    Insert("ss_application", M{{"_id", oid}, {"name", name}, {"configsummaryfields", Value(fields)}});
  }
  // An initiative finished long ago (progress 100) whose stored progress is stale.
  static void Stale(const std::string& app, const std::string& initiativeID) {
    Insert(Initiatives(app), M{{"_id", ObjectId::New()}, {"InitiativeID", initiativeID}, {"ProgressCompletion", 12.5},
                              {"StartDate", Time::Date(1999, 1, 1)}, {"FinishDate", Time::Date(2000, 1, 1)},
                              {"Note", "kept"}});
  }
  static std::vector<double> Progress(const std::string& app) {
    std::vector<double> out;
    for (const M& r : Stored(Initiatives(app))) out.push_back(r.Get("ProgressCompletion").Float());
    return out;
  }
  static void Zone(const char* tz) {
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
};

TEST_F(ProgressReconcile, APassIsDueInHourZeroOfADayOtherThanTheLastStart) {
  App(kAppA, "Alpha", {"calculated"});
  for (const char* zone : {"UTC", "EST5EDT"}) {
    SCOPED_TRACE(zone);
    Zone(zone);
    {
      // 00:30 on the 15th: the first look runs a pass.
      BaseController b = *base_;
      ReconFakeTime t;
      t.Attach(&b);
      t.now = ReconLocalAt(2026, 3, 15, 0, 30);
      t.until = t.now.Add(ReconSeconds(1));
      const std::string printed = ReconRunTask(b);
      EXPECT_EQ(ReconCount(printed, "## [START] RECONCILE_INITIATIVE :  "), 1u) << printed;
      EXPECT_EQ(b.RUNNING_INITAITIVE_RECON_TIME.UnixSec(), ReconLocalAt(2026, 3, 15, 0, 30).UnixSec());
      EXPECT_FALSE(b.RUNNING_INITAITIVE_RECON);
    }
    {
      // 00:30 on the 1st: the zero time's day is 1 as well, so the first pass comes at 00:00 on the 2nd.
      // The pass lasts 20 minutes and is not repeated in that hour.
      BaseController b = *base_;
      ReconFakeTime t;
      t.Attach(&b);
      t.appWait = 20 * 60;
      t.now = ReconLocalAt(2026, 4, 1, 0, 30);
      t.until = ReconLocalAt(2026, 4, 2, 1, 30);
      const std::string printed = ReconRunTask(b);
      EXPECT_EQ(ReconCount(printed, "## [START] RECONCILE_INITIATIVE :  "), 1u) << printed;
      EXPECT_EQ(b.RUNNING_INITAITIVE_RECON_TIME.UnixSec(), ReconLocalAt(2026, 4, 2, 0, 0).UnixSec());
      EXPECT_NE(printed.find("## [RECON][FINISH] APP  Alpha\n"), std::string::npos);
    }
  }
}

TEST_F(ProgressReconcile, APassRewritesOnlyTheProgressOfCalculatedApplications) {
  App(kAppA, "Alpha", {"manual", "calculated"});
  App(kAppB, "Beta", {"Calculated", "manual"});
  App(kReconAppC, "Gamma", {"calculated"});  // no initiative collection at all
  Stale(kAppA, "A1");
  Stale(kAppA, "A2");
  Stale(kAppB, "B1");
  BaseController b = *base_;
  ReconFakeTime t;
  t.Attach(&b);
  t.now = ReconLocalAt(2026, 3, 15, 0, 0);
  t.until = t.now.Add(ReconSeconds(1));
  // A user's save of another field between the pass's read and its update survives.
  bool saved = false;
  failing_store::FailOperations hook([&](const std::string& kind, const std::string& table) {
    if (kind == "UPDATE" && table == Initiatives(kAppA) && !saved) {
      saved = true;
      auto q = app_->NewQuery()->From(Initiatives(kAppA))->Where(dalven::Eq("InitiativeID", Value("A2")))->Update();
      EXPECT_FALSE(q->Exec(M{{"data", Value(M{{"Note", "saved by a user"}})}}));
      q->Close();
    }
    return false;
  });
  const std::string printed = ReconRunTask(b);
  EXPECT_EQ(Progress(kAppA), (std::vector<double>{100, 100}));
  EXPECT_EQ(Progress(kAppB), (std::vector<double>{12.5}));
  for (const M& r : Stored(Initiatives(kAppA)))
    EXPECT_EQ(r.GetString("Note"), r.GetString("InitiativeID") == "A2" ? "saved by a user" : "kept");
  EXPECT_EQ(t.appWaits, 2);
  EXPECT_NE(printed.find("## [FOUND]  2  APPLICATION TO RECON\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find(Initiatives(kReconAppC) + "\n## [RECON][FINISH] APP  Gamma\n## ------"), std::string::npos)
      << printed;
  EXPECT_EQ(printed.find("Beta"), std::string::npos);
  EXPECT_NE(printed.find("## [ELAPSED TIME] RECONCILE_INITIATIVE :  "), std::string::npos);
}

TEST_F(ProgressReconcile, EverySelectedApplicationWaitsTenSeconds) {
  for (const auto& [id, name] : {std::pair{kAppA, "Alpha"}, std::pair{kAppB, "Beta"}, std::pair{kReconAppC, "Gamma"}})
    App(id, name, {"calculated"});
  BaseController b = *base_;
  ReconFakeTime t;
  t.Attach(&b);
  t.now = ReconLocalAt(2026, 3, 15, 0, 0);
  t.until = t.now.Add(ReconSeconds(1));
  const Time start = t.now;
  ReconRunTask(b);
  EXPECT_GE(t.appWaits, 3);
  EXPECT_GE(t.now.Sub(start).ns, 30 * toolkit::Duration::Second);
}

TEST_F(ProgressReconcile, AFailedPassWaitsForTheNextNight) {
  App(kAppA, "Alpha", {"calculated"});
  Stale(kAppA, "A1");
  {
    // A refused connection at 00:00: logged, the flag cleared, the next pass at 00:00 the next day.
    BaseController b = RefusedBase();
    ReconFakeTime t;
    t.Attach(&b);
    t.tick = 60;
    t.now = ReconLocalAt(2026, 3, 15, 0, 0);
    t.until = ReconLocalAt(2026, 3, 16, 0, 30);
    const std::string printed = ReconRunTask(b);
    EXPECT_EQ(ReconCount(printed, "[ERROR SCHEDULER] INITIATIVE DATA : "), 2u) << printed;
    EXPECT_EQ(ReconCount(printed, "## [FOUND]"), 0u);
    EXPECT_EQ(b.RUNNING_INITAITIVE_RECON_TIME.UnixSec(), ReconLocalAt(2026, 3, 16, 0, 0).UnixSec());
    EXPECT_FALSE(b.RUNNING_INITAITIVE_RECON);
  }
  {
    // A value that makes the pass throw: logged by the task's guard; the next night's pass runs.
    BaseController b = *base_;
    ReconFakeTime t;
    t.Attach(&b);
    t.tick = 60;
    t.now = ReconLocalAt(2026, 3, 15, 0, 0);
    t.until = ReconLocalAt(2026, 3, 16, 0, 30);
    int reads = 0;
    failing_store::FailOperations boom([&](const std::string& kind, const std::string& table) -> bool {
      if (kind == "READ" && table == "ss_application" && ++reads == 1) throw std::runtime_error("unexpected value");
      return false;
    });
    const std::string printed = ReconRunTask(b);
    EXPECT_NE(printed.find("[ERROR SCHEDULER] INITIATIVE DATA : unexpected value\n"), std::string::npos) << printed;
    EXPECT_EQ(ReconCount(printed, "## [FOUND]  1  APPLICATION TO RECON"), 1u);
    EXPECT_EQ(Progress(kAppA), (std::vector<double>{100}));
    EXPECT_FALSE(b.RUNNING_INITAITIVE_RECON);
  }
}

TEST_F(ProgressReconcile, TheStartUpJobStartsTheTaskAndReturns) {
  App(kAppA, "Alpha", {"calculated"});
  Stale(kAppA, "A1");
  BaseController b = *base_;
  b.RUNNING_INITAITIVE_RECON = true;
  std::mutex mu;
  std::condition_variable cv;
  bool stopped = false;
  Time now = ReconLocalAt(2026, 3, 15, 0, 10);
  b.ReconcileClock = [&] { return now; };
  b.ReconcileSleeper = [&](int64_t seconds) {
    if (seconds == 10) return true;
    std::lock_guard<std::mutex> lock(mu);
    stopped = true;
    cv.notify_all();
    return false;
  };
  ASSERT_FALSE(b.Reconcile_Initiative());
  EXPECT_FALSE(b.RUNNING_INITAITIVE_RECON);
  std::unique_lock<std::mutex> lock(mu);
  cv.wait(lock, [&] { return stopped; });
  EXPECT_EQ(Progress(kAppA), (std::vector<double>{100}));
}

}  // namespace
}  // namespace duvev_extract_test
