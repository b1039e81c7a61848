// The scheduler-run notice and the detail view over HTTP: a run newer than the user's last look, the
// look record with its local time stamp, the last run, the staging gate of these routes, and one staged
// or live initiative in full.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/initiative_staging/initiativestaging_controller.h"
#include "staging_support.h"
#include "toolkit/json.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace duvev_staging_notices_test {
namespace {

using staging_support::Answer;
using toolkit::List;
using toolkit::M;
using toolkit::Time;
using toolkit::Value;
using Controller = duvev::controllers::InitiativestagingController;

// The tests drive the notice by writing scheduler runs straight into the store and recording looks
// through the route, then ask whether the run is the newer one. Run, At and Look set up the two
// times, and Notice reads the resulting flag. Look records are kept per application text and
// login, and the look time comes from a clock the tests can freeze. The detail tests use the same
// users and Send helper but read the staged and live tables instead.
const std::string kNotApp = "5a1b0000000000000000e075";
const std::string kReader = "SS_APP_" + kNotApp + "_NOTREAD";
const std::string kNobody = "SS_APP_" + kNotApp + "_NOTNONE";

class StagingNotices : public staging_support::StagingServer {
 protected:
  // The flag keeps the accounts and roles from being inserted again when the suite is repeated in
  // one process.
  static void SetUpTestSuite() {
    StagingServer::SetUpTestSuite();
    static bool seeded = false;
    if (seeded) return;
    seeded = true;
    Role(kNotApp, kReader);
    Role(kNotApp, kNobody);
    Rights(kNotApp, kReader, "INITIATIVESTAGING", {"read"}, "global");
    AddAccount("notreader", {kReader});
    AddAccount("notnobody", {kNobody});
  }
  // The two log tables carry no application id in their names, unlike the staged and live ones, so
  // all four are emptied to give each test a blank start.
  void SetUp() override {
    Clear("RawLogScheduler");
    Clear("RawLogSchedulerUser");
    Clear(StagingTable(kNotApp));
    Clear(LiveTable(kNotApp));
  }
  // The clock is static and outlives the test, so the frozen time is taken out again here.
  void TearDown() override { Controller::SetStagingClock(nullptr); }

  // Freezes the controller's clock. The lambda copies `t`, so it stays valid after this call
  // returns.
  static void At(Time t) { Controller::SetStagingClock([t] { return t; }); }
  // Clears the table first, so a second call replaces the run instead of colliding with the fixed
  // id "Scheduler".
  static void Run(Time t) {
    Clear("RawLogScheduler");
    Put("RawLogScheduler", M{{"_id", "Scheduler"}, {"SystemLog", Value(t)}, {"SystemLogStr", "x"}});
  }
  static Answer Send(const std::string& login, const std::string& route, const std::string& rest) {
    Browser b = Login(login);
    return Call(b, route, Key(kNotApp), Body(Key(kNotApp), rest));
  }
  // The flag lies two levels deep, as Data.Data. A failed answer is reported and reads as false,
  // so a test that expects false still fails on an error.
  static bool Notice(const std::string& login, const std::string& app = "APP1") {
    auto a = Send(login, "getnotification", "\"App\": \"" + app + "\"");
    EXPECT_TRUE(a.json.IsMap() && !a.json.AsM().Get("IsError").Bool()) << a.body;
    return a.json.IsMap() && a.json.AsM().Get("Data").AsM().Get("Data").Bool();
  }
  static void Look(const std::string& login, const std::string& app = "APP1") {
    auto a = Send(login, "getnotificationupdate", "\"App\": \"" + app + "\"");
    EXPECT_FALSE(IsFailure(a)) << a.body;
  }
};

TEST_F(StagingNotices, ARunAfterTheLastLookTurnsTheNoticeOnUntilTheNextLook) {
  Run(Time::Date(2018, 3, 5, 10, 0, 0));
  EXPECT_FALSE(Notice("notreader"));  // never looked
  // The record's id is the application text followed directly by the login; a look at 9:00 is
  // older than the run at 10:00.
  Put("RawLogSchedulerUser", M{{"_id", "APP1notreader"}, {"UserLog", Value(Time::Date(2018, 3, 5, 9, 0, 0))}, {"UserLogStr", ""}});
  EXPECT_TRUE(Notice("notreader"));
  EXPECT_FALSE(Notice("notreader", "APP2"));  // another application's look record does not exist

  // The look at 10:05 follows the 10:00 run and turns the notice off; the 11:00 run is newer than
  // that look and turns it on again.
  At(Time::Date(2018, 3, 5, 10, 5, 0));
  Look("notreader");
  EXPECT_FALSE(Notice("notreader"));
  Run(Time::Date(2018, 3, 5, 11, 0, 0));
  EXPECT_TRUE(Notice("notreader"));

  // Two application texts keep two look records.
  Look("notreader", "APP2");
  auto rows = Rows("RawLogSchedulerUser");
  std::vector<std::string> ids;
  for (const auto& r : rows) ids.push_back(r.GetString("_id"));
  EXPECT_EQ(ids, (std::vector<std::string>{"APP1notreader", "APP2notreader"}));

  // The last run does not depend on an application: an empty "App" is answered too.
  auto last = Send("notreader", "getdatescheduler", "\"App\": \"\"");
  ASSERT_FALSE(IsFailure(last)) << last.body;
  M run = last.json.AsM().Get("Data").AsM().Get("Data").AsM();
  EXPECT_EQ(run.GetString("_id"), "Scheduler");
  EXPECT_EQ(run.GetString("SystemLogStr"), "x");
}

TEST_F(StagingNotices, WithoutARunThereIsNoNoticeAndNoLastRun) {
  // A look record exists here, so the missing run is the sole reason for the false below.
  Put("RawLogSchedulerUser", M{{"_id", "APP1notreader"}, {"UserLog", Value(Time::Date(2018, 1, 1))}, {"UserLogStr", ""}});
  EXPECT_FALSE(Notice("notreader"));
  auto last = Send("notreader", "getdatescheduler", "\"App\": \"APP1\"");
  EXPECT_TRUE(IsFailure(last)) << last.body;
  // The first letter is left out so that both "Not found" and "not found" match.
  EXPECT_NE(last.json.AsM().GetString("Message").find("ot found"), std::string::npos) << last.body;
}

TEST_F(StagingNotices, TheLookIsStampedInLocalTime) {
  ::setenv("TZ", "JST-9", 1);
  ::tzset();
  // In a POSIX TZ value the sign is reversed, so "JST-9" lies nine hours east of UTC.
  At(Time::Date(2018, 3, 5, 5, 7, 9));  // 14:07:09 in UTC+9
  Look("notreader");
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  auto rows = Rows("RawLogSchedulerUser");
  ASSERT_EQ(rows.size(), 1u);
  // The text carries local time, 05:07:09 plus nine hours, while "UserLog" keeps the instant
  // itself, which the next check compares in UTC.
  EXPECT_EQ(rows[0].GetString("UserLogStr"), "20180305140709");
  EXPECT_TRUE(rows[0].Get("UserLog").AsTime().Equal(Time::Date(2018, 3, 5, 5, 7, 9)));
}

TEST_F(StagingNotices, AUserWithoutTheStagingRightsIsRefusedAndNothingIsWritten) {
  Run(Time::Date(2018, 3, 5, 10, 0, 0));
  Put(StagingTable(kNotApp), M{{"_id", "S1"}, {"ProjectName", "Secret"}});
  // The rights are checked on all four routes, although they read different tables. The run and
  // the staged record exist, so a refusal cannot come from missing data.
  for (const auto& [route, rest] : std::vector<std::pair<std::string, std::string>>{
           {"getnotification", "\"App\": \"APP1\""}, {"getnotificationupdate", "\"App\": \"APP1\""},
           {"getdatescheduler", "\"App\": \"APP1\""}, {"getdetailclarity", "\"Id\": \"S1\", \"Staging\": true"}}) {
    auto a = Send("notnobody", route, rest);
    EXPECT_TRUE(IsFailure(a)) << route << ": " << a.body;
    EXPECT_EQ(a.body.find("Secret"), std::string::npos) << route;
  }
  // The update route would have added a look record here if it wrote before checking the rights.
  EXPECT_TRUE(Rows("RawLogSchedulerUser").empty());
}

TEST_F(StagingNotices, TheDetailOfAStagedOrALiveInitiative) {
  Put(StagingTable(kNotApp), M{{"_id", "S1"}, {"ProjectName", "Staged one"}, {"ProjectManager", "Pat"}});
  Put(LiveTable(kNotApp), M{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", "P1"}, {"ProjectName", "First live"}});
  // Two live records share one InitiativeID; the detail must return the one inserted first.
  Put(LiveTable(kNotApp), M{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", "P1"}, {"ProjectName", "Second live"}});
  auto detail = [](const std::string& id, bool staging) {
    return Send("notreader", "getdetailclarity",
                "\"Id\": \"" + id + "\", \"Staging\": " + (staging ? "true" : "false"));
  };
  auto staged = detail("S1", true);
  ASSERT_FALSE(IsFailure(staged)) << staged.body;
  M s = staged.json.AsM().Get("Data").AsM();
  EXPECT_EQ(s.GetString("Id"), "S1");
  EXPECT_EQ(s.GetString("ProjectManager"), "Pat");

  // P1 exists in the live table alone, so asking for it as staged must fail rather than fall back
  // to the live record.
  auto published = detail("P1", true);  // published, so no longer staged
  ASSERT_TRUE(IsFailure(published)) << published.body;
  EXPECT_EQ(published.json.AsM().GetString("Message"), "Error fetch");
  auto live = detail("P1", false);
  ASSERT_FALSE(IsFailure(live)) << live.body;
  EXPECT_EQ(live.json.AsM().Get("Data").AsM().GetString("ProjectName"), "First live");
  EXPECT_EQ(live.json.AsM().Get("Data").AsM().GetString("InitiativeID"), "P1");
}

}  // namespace
}  // namespace duvev_staging_notices_test
