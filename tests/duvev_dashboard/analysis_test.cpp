// The overview's driver analysis over HTTP (/duv-ev/overview/getanalysis), with the analysis clock set.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/overview/analysis_progress.h"
#include "apps/duv-ev/controllers/overview/overview_controller.h"
#include "dalven/query.h"
#include "dashboard_support.h"
#include "toolkit/json.h"
#include "toolkit/object_id.h"
#include "wefta/app.h"

namespace duvev_dashboard_test {
namespace {

using duvev_controllers_test::Answer;
using toolkit::List;
using toolkit::M;
using toolkit::Time;
using toolkit::Value;

// Posts analysis requests for seeded initiatives and drivers and checks how many initiatives each
// driver gets per year, together with the highest count. Accounts and roles are made once per
// process; the application, drivers and initiatives are rebuilt before each test, and the
// controller's clock is held at a fixed noon so that progress can be computed by hand. Most checks
// go through Count, which flattens the answer into "year/driver" keys. The last test calls the
// progress function directly, without a server.
const std::string kAnaApp = "5a1b0000000000000000a7a1";
const std::string kAnaNoApp = "5a1b0000000000000000a7a2";  // a role, but no application record
const std::string kAnaRole = "SS_APP_" + kAnaApp + "_ANALYST";
const std::string kAnaReader = "SS_APP_" + kAnaApp + "_READER";
const Time kAnaNow = Time::Date(2026, 6, 15, 12);

Value AD(int y, int m, int d) { return Value(Time::Date(y, m, d)); }

// Kind 1 is what the "Direct" filter counts and kind 2 what "Indirect" counts. Naming the same
// metric twice gives two separate links.
Value Links(std::initializer_list<std::pair<const char*, int>> links) {
  List out;
  for (const auto& [bm, kind] : links) out.push_back(Value(M{{"BMId", bm}, {"DirectIndirect", kind}, {"Name", "link"}}));
  return Value(out);
}

class AnalysisTest : public DashboardTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    static bool seeded = false;
    if (seeded) return;
    seeded = true;
    // Neither role gets rights here. Only the reader is then given one on the overview, and the
    // geography test compares an account with it to one without.
    AddRole(kAnaRole, kAnaApp, {});
    AddRole(kAnaReader, kAnaApp, {});
    AddRights(kAnaReader, "SS_APP_" + kAnaApp + "_OVERVIEW", false, true);
    AddRole("SS_APP_" + kAnaNoApp + "_ANALYST", kAnaNoApp, {});
    // The second role lets "ana" ask for the application that has no record, which BadInput relies
    // on.
    AddAccount("ana", {kAnaRole, "SS_APP_" + kAnaNoApp + "_ANALYST"});
    AddAccount("rita", {kAnaReader});
  }

  void SetUp() override {
    Clear(base_->AppTableNameNoKey(kAnaApp, "Initiative"));
    // The tables of 2018 and 2019 are cleared too, since YearRule fills them and another test
    // expects 2019 to have no drivers.
    Clear(Drivers(2026));
    Clear(Drivers(2018));
    Clear(Drivers(2019));
    Application("calculated");
    // Growth has the lower id and idx but the higher seq, so sorting by the wrong field would put
    // it before Care. It also owns both key metrics; Care has none.
    Insert(Drivers(2026), M{{"_id", 1}, {"idx", "1"}, {"seq", 2}, {"name", "Growth"},
                            {"businessmetric", Value(List{Value(M{{"id", "BM1"}}), Value(M{{"id", "BM2"}})})}});
    Insert(Drivers(2026), M{{"_id", 2}, {"idx", "2"}, {"seq", 1}, {"name", "Care"}, {"businessmetric", Value(List{})}});
    Controller()->SetClock([] { return kAnaNow; });
  }
  // The controller belongs to the registered application and outlives the test, so the fixed clock
  // has to be taken off again.
  void TearDown() override { Controller()->SetClock(nullptr); }

  // A missing application or controller name throws from at(); a controller of another type gives
  // a null pointer.
  static std::shared_ptr<duvev::controllers::OverviewController> Controller() {
    return std::dynamic_pointer_cast<duvev::controllers::OverviewController>(
        wefta::Apps().at("duv-ev")->Controllers().at("overviewcontroller"));
  }
  static std::string Drivers(int year) { return base_->SCTableNameNoKey(year, kAnaApp, "BusinessDriverL1"); }
  static void Clear(const std::string& table) {
    auto q = app_->NewQuery()->From(table)->Delete();
    q->Exec(M());
    q->Close();
  }
  static void Insert(const std::string& table, const M& doc) {
    auto q = app_->NewQuery()->From(table)->Insert();
    ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}}));
    q->Close();
  }
  // Deletes and inserts the record, so a test can switch the setting midway. An empty argument
  // leaves the "CF8" field out altogether, which is a different case from a stored value.
  static void Application(const std::string& cf8) {
    toolkit::ObjectId id;
    ASSERT_TRUE(toolkit::ObjectId::FromHex(kAnaApp, &id));
    auto d = app_->NewQuery()->From("ss_application")->Where({dalven::Eq("_id", Value(id))})->Delete();
    d->Exec(M());
    d->Close();
    List fields;
    if (!cf8.empty()) fields.push_back(Value(M{{"_id", "CF8"}, {"value", cf8}}));
    Insert("ss_application", M{{"_id", Value(id)}, {"name", "Analysis"}, {"configsummaryfields", Value(fields)}});
  }
  // An initiative of 2026 (running Feb to Apr: progress 100 at the clock) attached by its category.
  static void Initiative(M doc) {
    // The defaults go in first and the caller's entries overwrite them by key. Category "1"
    // matches the idx of Growth, so an initiative counts there unless a test says otherwise.
    M base{{"InitiativeID", "I-" + std::to_string(++serial_)}, {"SCCategory", "1"}, {"StartDate", AD(2026, 2, 1)},
           {"FinishDate", AD(2026, 4, 1)}, {"SetAsComplete", false}, {"KeyMetrics", Value(List{})}};
    for (const auto& e : doc.Entries()) base.Set(e.key, e.value);
    Insert(base_->AppTableNameNoKey(kAnaApp, "Initiative"), base);
  }
  static Answer Analyse(Browser& b, M body) {
    body.Set("Key", KeyOf(kAnaApp, "overview"));
    // The year defaults to 2026 only when the key is absent; an empty list is passed on as it is,
    // so a test can ask for no year.
    if (!body.Has("SCYear")) body.Set("SCYear", Value(List{Value(2026)}));
    return Post(b, "/duv-ev/overview/getanalysis", toolkit::Jsonify(Value(body)));
  }
  struct Counts {
    std::map<std::string, int64_t> byDriver;  // "<year>/<name>" -> Initiatives
    // Starts at -1 so that an answer that was never read differs from a real maximum of 0.
    int64_t max = -1;
    std::string json;
  };
  // gtest's ASSERT macros need a function returning void, so a bad answer is recorded with
  // ADD_FAILURE and the counts come back empty. Looking up a driver that is not in the map with
  // operator[] reads 0.
  static Counts Count(Browser& b, M body) {
    Answer a = Analyse(b, std::move(body));
    Counts c;
    c.json = a.body;
    EXPECT_EQ(a.status, 200);
    if (!a.json.IsMap() || a.json.AsM().GetString("Status") != "OK") {
      ADD_FAILURE() << a.body;
      return c;
    }
    M data = a.json.AsM().Get("Data").AsM();
    c.max = data.GetInt("Max");
    M radar = data.Get("Radar").AsM();
    // Growth in 2026 ends up under "2026/Growth".
    for (const auto& e : radar.Entries())
      for (const auto& d : e.value.Items()) c.byDriver[e.key + "/" + d.AsM().GetString("Name")] = d.AsM().GetInt("Initiatives");
    return c;
  }
  // Runs on across tests, so default initiative ids stay distinct unless a test sets its own.
  static inline int serial_ = 0;
};

TEST_F(AnalysisTest, YearsAndTheirDrivers) {
  Browser b = Login("ana");
  Answer none = Analyse(b, M{{"SCYear", Value(List{})}});
  ASSERT_TRUE(none.json.IsMap());
  EXPECT_EQ(none.json.AsM().GetString("Status"), "OK");
  // With no year asked, the answer is still OK and holds an empty object, not null.
  EXPECT_EQ(toolkit::Jsonify(none.json.AsM().Get("Data")), R"({"Max":0,"Radar":{}})");

  Initiative(M{});
  Initiative(M{{"SCCategory", "2"}});
  // 2019 has no driver table; 2026 asked twice is one member; drivers by "seq".
  Answer a = Analyse(b, M{{"SCYear", Value(List{Value(2026), Value(2019), Value(2026)})}});
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  M data = a.json.AsM().Get("Data").AsM();
  EXPECT_EQ(toolkit::Jsonify(data.Get("Radar")),
            R"({"2019":[],"2026":[{"Id":2,"Idx":"2","Initiatives":1,"Name":"Care","Seq":1},)"
            R"({"Id":1,"Idx":"1","Initiatives":1,"Name":"Growth","Seq":2}]})");
  // The maximum is the highest count of a single driver, not the sum: two initiatives spread over
  // two drivers give 1.
  EXPECT_EQ(data.GetInt("Max"), 1);
}

TEST_F(AnalysisTest, ProgressClasses) {
  Initiative(M{{"InitiativeID", "done-not-set"}});                                        // 100, not set as complete
  // From 1 June to noon on 15 June is 14.5 of the milestone's 35 days, about 41.4. Being set as
  // complete does not lift it into the completed class.
  Initiative(M{{"InitiativeID", "set-at-40"}, {"SetAsComplete", true},                     // about 41 by its milestone
               {"Milestones", Value(List{Value(M{{"Name", "m"}, {"StartDate", AD(2026, 6, 1)}, {"EndDate", AD(2026, 7, 6)}})})}});
  Initiative(M{{"InitiativeID", "done-and-set"}, {"SetAsComplete", true}});
  // 99.995 by the seconds of its span.
  Initiative(M{{"InitiativeID", "nearly"}, {"StartDate", Value(Time::Unix(kAnaNow.UnixSec() - 99995))},
               {"FinishDate", Value(Time::Unix(kAnaNow.UnixSec() + 5))}});
  Browser b = Login("ana");
  struct Case {
    List status;
    int64_t growth;
  };
  // The classes do not add up: 1 completed and 2 remaining make 3, yet asking for both gives 4.
  // Both together act like no filter and so include the initiative at 100 that was not set as
  // complete. An unknown status matches nothing.
  const std::vector<Case> cases = {
      {List{Value("Completed")}, 1},               // only the one set as complete at 100
      {List{Value("Remaining")}, 2},               // 40 set as complete, 99.995; 100 not set is in neither
      {List{Value("Remaining"), Value("Completed")}, 4},
      {List{}, 4},
      {List{Value("Other")}, 0},
  };
  for (const auto& c : cases) {
    Counts n = Count(b, M{{"Status", Value(c.status)}});
    EXPECT_EQ(n.byDriver["2026/Growth"], c.growth) << toolkit::Jsonify(Value(c.status)) << " " << n.json;
    // The maximum stays at 4 under every status, because it comes from a reference count that the
    // status does not narrow.
    EXPECT_EQ(n.max, 4) << n.json;
  }
  // Not calculated: the stored progress; 100 without being set as complete is neither class.
  Application("stored");
  // Removes the four initiatives of the calculated part, so the counts below rest on stored
  // progress alone.
  Clear(base_->AppTableNameNoKey(kAnaApp, "Initiative"));
  Initiative(M{{"ProgressCompletion", 100.0}});
  EXPECT_EQ(Count(b, M{{"Status", Value(List{Value("Completed")})}}).byDriver["2026/Growth"], 0);
  EXPECT_EQ(Count(b, M{{"Status", Value(List{Value("Remaining")})}}).byDriver["2026/Growth"], 0);
  // The earlier record remains in the table; the count of 1 shows that only the one set as
  // complete is taken.
  Initiative(M{{"ProgressCompletion", 100.0}, {"SetAsComplete", true}});
  EXPECT_EQ(Count(b, M{{"Status", Value(List{Value("Completed")})}}).byDriver["2026/Growth"], 1);
  // Without the setting the stored progress counts: the analysis answers.
  Application("");
  Answer a = Analyse(b, M{});
  EXPECT_EQ(a.status, 200);
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  EXPECT_EQ(a.json.AsM().GetString("Status"), "OK") << a.body;
  EXPECT_EQ(Count(b, M{{"Status", Value(List{Value("Completed")})}}).byDriver["2026/Growth"], 1);
}

TEST_F(AnalysisTest, YearRule) {
  // Both years need a driver with idx "1", or the initiative's category would have nothing to
  // attach to.
  Insert(Drivers(2018), M{{"_id", 1}, {"idx", "1"}, {"seq", 1}, {"name", "Growth"}, {"businessmetric", Value(List{})}});
  Insert(Drivers(2019), M{{"_id", 1}, {"idx", "1"}, {"seq", 1}, {"name", "Growth"}, {"businessmetric", Value(List{})}});
  Initiative(M{{"StartDate", AD(2018, 6, 1)}, {"FinishDate", AD(2019, 6, 1)}});
  Browser b = Login("ana");
  Value years(List{Value(2018), Value(2019)});
  // The initiative runs from June 2018 to June 2019. With "Calendar" on, crossing the year's end
  // keeps it out of both years; with it off, it counts once in each.
  Counts calendar = Count(b, M{{"SCYear", years}, {"Calendar", true}});
  EXPECT_EQ(calendar.byDriver["2018/Growth"], 0);
  EXPECT_EQ(calendar.byDriver["2019/Growth"], 0);
  // The reference count follows the calendar rule too, unlike the status filter.
  EXPECT_EQ(calendar.max, 0);
  Counts running = Count(b, M{{"SCYear", years}, {"Calendar", false}});
  EXPECT_EQ(running.byDriver["2018/Growth"], 1);
  EXPECT_EQ(running.byDriver["2019/Growth"], 1);
}

TEST_F(AnalysisTest, DriverAndKeyMetricModes) {
  // One initiative id twice under Growth (by category), one linked to both key metrics of Growth, one of
  // Care's category only.
  Initiative(M{{"InitiativeID", "twin"}});
  Initiative(M{{"InitiativeID", "twin"}});
  // No driver has idx "9", so this initiative and "double" reach Growth through their key metric
  // links alone.
  Initiative(M{{"InitiativeID", "linked"}, {"SCCategory", "9"}, {"KeyMetrics", Links({{"BM1", 1}, {"BM2", 2}})}});
  Initiative(M{{"InitiativeID", "care"}, {"SCCategory", "2"}});
  // Linked twice to one metric: returned once by the selection, each link counted.
  Initiative(M{{"InitiativeID", "double"}, {"SCCategory", "9"}, {"KeyMetrics", Links({{"BM2", 1}, {"BM2", 1}})}});
  Browser b = Login("ana");
  Counts driverMode = Count(b, M{});
  // Two records of "twin", plus "linked" and "double" once each, make 4; several links do not
  // multiply a record in this mode.
  EXPECT_EQ(driverMode.byDriver["2026/Growth"], 4) << driverMode.json;
  EXPECT_EQ(driverMode.byDriver["2026/Care"], 1);
  Counts driverOnce = Count(b, M{{"InitiativeOrMetric", "Initiative"}});
  // Counting by initiative merges equal ids: "twin", "linked" and "double" make 3.
  EXPECT_EQ(driverOnce.byDriver["2026/Growth"], 3) << driverOnce.json;
  EXPECT_EQ(driverOnce.max, 4);  // the reference pass counts both records

  // Key-metric mode: Care has no key metrics; "linked" counts once per metric, "double" per link.
  Counts metricMode = Count(b, M{{"MetricImpact", Value(List{Value("Neither")})}});
  // "linked" gives one for BM1 and one for BM2, and "double" gives two for BM2, so 4. The twins
  // have no links and drop out. "Neither" switches to this mode without narrowing by kind.
  EXPECT_EQ(metricMode.byDriver["2026/Growth"], 4) << metricMode.json;
  EXPECT_EQ(metricMode.byDriver["2026/Care"], 0);
  EXPECT_EQ(metricMode.max, 4);
  Counts metricOnce = Count(b, M{{"MetricImpact", Value(List{Value("Neither")})}, {"InitiativeOrMetric", "Initiative"}});
  // Distinct ids again: "linked" and "double".
  EXPECT_EQ(metricOnce.byDriver["2026/Growth"], 2) << metricOnce.json;
  // Here the maximum is reduced to distinct ids as well, whereas in driver mode it stayed at 4.
  EXPECT_EQ(metricOnce.max, 2);
  Counts direct = Count(b, M{{"MetricImpact", Value(List{Value("Direct")})}});
  EXPECT_EQ(direct.byDriver["2026/Growth"], 3) << direct.json;  // BM1 of "linked", both links of "double"
  Counts indirect = Count(b, M{{"MetricImpact", Value(List{Value("Indirect")})}});
  // Only the BM2 link of "linked" has kind 2.
  EXPECT_EQ(indirect.byDriver["2026/Growth"], 1) << indirect.json;
}

TEST_F(AnalysisTest, SelectionScopeOriginAndNarrowing) {
  // All four initiatives keep the default category and dates, so they would count under Growth and
  // any lower figure comes from the filter being tried.
  Initiative(M{{"InitiativeID", "asa-global"}, {"Region", Value(List{Value("ASA")})}, {"IsGlobal", true}, {"type", "T1"}});
  Initiative(M{{"InitiativeID", "asa-local"}, {"Region", Value(List{Value("ASA")})}, {"IsGlobal", false},
               {"created_by", "GENERATEEXCEL"}, {"type", "T2"}});
  Initiative(M{{"InitiativeID", "sg-global"}, {"Region", Value(List{Value("ASA")})}, {"Country", Value(List{Value("SG")})},
               {"IsGlobal", true}, {"created_by", "someone"}, {"BusinessImpact", "High"}});
  Initiative(M{{"InitiativeID", "eur"}, {"Region", Value(List{Value("EUR")})}, {"IsGlobal", false}});

  Browser plain = Login("ana");
  EXPECT_EQ(Count(plain, M{}).byDriver["2026/Growth"], 4);  // no geography: all
  Counts origin = Count(plain, M{{"Founded", Value(List{Value("GENERATEEXCEL")})}});
  EXPECT_EQ(origin.byDriver["2026/Growth"], 1);
  // "other" takes whatever is not marked GENERATEEXCEL: "someone" and also the two records with no
  // "created_by" at all.
  EXPECT_EQ(Count(plain, M{{"Founded", Value(List{Value("other")})}}).byDriver["2026/Growth"], 3);
  EXPECT_EQ(Count(plain, M{{"Founded", Value(List{Value("GENERATEEXCEL"), Value("other")})}}).byDriver["2026/Growth"], 4);
  Counts typed = Count(plain, M{{"Type", Value(List{Value("T1")})}});
  EXPECT_EQ(typed.byDriver["2026/Growth"], 1);
  EXPECT_EQ(typed.max, 4);  // the reference run is not narrowed
  EXPECT_EQ(Count(plain, M{{"BusinessImpact", Value(List{Value("High")})}}).byDriver["2026/Growth"], 1);

  // Region "ASA" without a read right: the non-global ones of ASA; with one, the global ones.
  SetSession(plain, "region", "ASA");
  // Only "asa-local" is in ASA and not global.
  EXPECT_EQ(Count(plain, M{}).byDriver["2026/Growth"], 1);
  Browser reader = Login("rita");
  SetSession(reader, "region", "ASA");
  // The same region now gives "asa-global" and "sg-global"; the local one is no longer counted.
  EXPECT_EQ(Count(reader, M{}).byDriver["2026/Growth"], 2);
  // A country wins over the region.
  SetSession(reader, "country", "SG");
  // The region is still set in the session, yet only "sg-global" has the country SG.
  EXPECT_EQ(Count(reader, M{}).byDriver["2026/Growth"], 1);
}

TEST_F(AnalysisTest, BadInput) {
  Browser b = Login("ana");
  // The key goes into the query string because a body that is not JSON cannot carry one.
  Answer junk = Post(b, "/duv-ev/overview/getanalysis?key=" + QueryKey(kAnaApp, "overview"), "not json");
  ASSERT_TRUE(junk.json.IsMap()) << junk.body;
  EXPECT_EQ(junk.json.AsM().GetString("Status"), "NOK");
  EXPECT_FALSE(junk.json.AsM().GetString("Message").empty());
  // An application the key names but the store does not hold.
  Answer unknown = Post(b, "/duv-ev/overview/getanalysis",
                        toolkit::Jsonify(Value(M{{"Key", KeyOf(kAnaNoApp, "overview")}, {"SCYear", Value(List{Value(2026)})}})));
  ASSERT_TRUE(unknown.json.IsMap()) << unknown.body;
  EXPECT_EQ(unknown.json.AsM().GetString("Status"), "NOK");
  EXPECT_FALSE(unknown.json.AsM().GetString("Message").empty());
  // A key that does not open ends through the guard.
  Answer closed = Post(b, "/duv-ev/overview/getanalysis", R"({"Key": "no-such-key", "SCYear": [2026]})");
  EXPECT_EQ(closed.status, 200);
  // This refusal is a JSON null with status 200, so it has no "Status" or "Message" to read as the
  // two cases above do.
  EXPECT_TRUE(closed.json.IsNil()) << closed.body;
  // A browser that never logged in is redirected, so only the HTTP status is compared.
  Browser nobody;
  EXPECT_EQ(Analyse(nobody, M{}).status, 307);
}

TEST(AnalysisProgressTest, FractionalDaysWithoutClamp) {
  using duvev::controllers::overview::AnalysisProgress;
  const Time now = Time::Date(2026, 6, 15, 12);
  // Dates of 2026, at midnight unless an hour is given; with the clock at noon this yields half
  // days.
  auto at = [](int m, int d, int h = 0) { return Value(Time::Date(2026, m, d, h)); };
  // Half a day into a one-day span: whole days would give 0.
  EXPECT_DOUBLE_EQ(AnalysisProgress(M{{"StartDate", at(6, 15)}, {"FinishDate", at(6, 16)}}, now), 50);
  // A start ahead gives a negative value.
  EXPECT_DOUBLE_EQ(AnalysisProgress(M{{"StartDate", at(6, 16, 12)}, {"FinishDate", at(6, 17, 12)}}, now), -100);
  // 99.995 stays 99.995.
  EXPECT_NEAR(AnalysisProgress(M{{"StartDate", Value(Time::Unix(now.UnixSec() - 99995))},
                                 {"FinishDate", Value(Time::Unix(now.UnixSec() + 5))}}, now), 99.995, 1e-9);
  // Zero divisors: equal dates, milestones of no length.
  EXPECT_EQ(AnalysisProgress(M{{"StartDate", at(7, 1)}, {"FinishDate", at(7, 1)}}, now), 0);
  // A milestone that starts and ends on the same day would divide by zero; the result has to be 0,
  // not infinity or NaN.
  M zero{{"Milestones", Value(List{Value(M{{"Name", "a"}, {"StartDate", at(7, 1)}, {"EndDate", at(7, 1)}})})}};
  EXPECT_EQ(AnalysisProgress(zero, now), 0);
  // Every milestone weighs in once one is named; one ahead adds a negative share.
  M ms{{"Milestones", Value(List{Value(M{{"Name", "a"}, {"StartDate", at(6, 1)}, {"EndDate", at(6, 11)}}),
                                 Value(M{{"Name", ""}, {"StartDate", at(6, 20)}, {"EndDate", at(6, 30)}})})}};
  // Both milestones last 10 days and weigh half each. The first is over and gives 50; the second
  // starts 4.5 days after the clock and gives 50 * -0.45 = -22.5, so the result is 27.5. The
  // second has no name and still counts.
  EXPECT_DOUBLE_EQ(AnalysisProgress(ms, now), 50 + 50 * (-4.5 / 10));
}

}  // namespace
}  // namespace duvev_dashboard_test
