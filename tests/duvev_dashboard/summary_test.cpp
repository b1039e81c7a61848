// The dashboard's scorecard summary over HTTP (/duv-ev/dashboard/getdata), with the summary's clock set.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/dashboard/completion.h"
#include "apps/duv-ev/controllers/dashboard/dashboard_controller.h"
#include "dalven/query.h"
#include "dashboard_support.h"
#include "toolkit/json.h"
#include "toolkit/object_id.h"
#include "wefta/app.h"

namespace duvev_dashboard_test {
namespace {

using duvev_controllers_test::Answer;
using duvev_controllers_test::kAppB;
using toolkit::List;
using toolkit::M;
using toolkit::Time;
using toolkit::Value;

// The same id goes into the role, the table names, the ss_application document and the request
// key. If one of them differed, the requests would read other rows than the ones seeded here.
const std::string kSumApp = "5a1b0000000000000000d066";
const std::string kSumRole = "SS_APP_" + kSumApp + "_SUMMARY";
// Noon matters: 16 June at midnight is then 12 hours ahead, which CompletionRule needs for its
// milestone that ends within the next day. The year has to agree with the 2026 in DriverTable and
// with the dates of the initiatives that are meant to count.
const Time kNow = Time::Date(2026, 6, 15, 12);

Value D(int y, int m, int d, int h = 0) { return Value(Time::Date(y, m, d, h)); }

List L(std::initializer_list<Value> items) { return List(items); }

// Each test writes its rows straight into the store, logs in as sumi, posts to the summary route
// and compares the JSON that comes back. The helpers that insert check their own errors, so a test
// body reads as rows in, counts out.
class SummaryTest : public DashboardTest {
 protected:
  static std::string T(const std::string& base) { return base_->AppTableNameNoKey(kSumApp, base); }
  static std::string DriverTable() { return base_->SCTableNameNoKey(2026, kSumApp, "BusinessDriverL1"); }
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    // gtest may run this function again in the same process, for instance with --gtest_repeat. The
    // flag keeps the role and the account from being added a second time, while the base set-up
    // still runs.
    static bool seeded = false;
    if (seeded) return;
    seeded = true;
    AddRole(kSumRole, kSumApp, {});
    AddAccount("sumi", {kSumRole});
  }

  // Tables outlive a test, so they are emptied before each one; counts such as "5 initiatives"
  // hold only when no rows of an earlier test are left.
  void SetUp() override {
    for (const char* base : {"MasterLifeCycle", "Initiative", "Region", "BusinessMetricsData"}) Clear(T(base));
    Clear(DriverTable());
    Clear(base_->SCTableNameNoKey(2026, "", "BusinessDriverL1"));
    Clear(base_->AppTableNameNoKey("", "Initiative"));
    toolkit::ObjectId id;
    ASSERT_TRUE(toolkit::ObjectId::FromHex(kSumApp, &id));
    // Application inserts a document under this same _id in test after test, so the previous one
    // has to be gone first.
    auto d = app_->NewQuery()->From("ss_application")->Where({dalven::Eq("_id", Value(id))})->Delete();
    d->Exec(M());
    d->Close();
    Controller()->SetClock([] { return kNow; });
  }
  // The controller outlives the test, so the fixed clock is taken off again; otherwise it would
  // still be set for whatever runs next in this process.
  void TearDown() override { Controller()->SetClock(nullptr); }

  // Hands out the instance registered with the app, not a new one. The clock set on it is
  // therefore the one in force when the HTTP requests are answered.
  static std::shared_ptr<duvev::controllers::DashboardController> Controller() {
    return std::dynamic_pointer_cast<duvev::controllers::DashboardController>(
        wefta::Apps().at("duv-ev")->Controllers().at("dashboardcontroller"));
  }
  // A delete without a Where takes all rows of the table.
  static void Clear(const std::string& table) {
    auto q = app_->NewQuery()->From(table)->Delete();
    q->Exec(M());
    q->Close();
  }
  static void Insert(const std::string& table, const M& doc) {
    auto q = app_->NewQuery()->From(table)->Insert();
    // Exec returns an error value, so false means the row was stored. ASSERT leaves just this
    // helper: the test is marked as failed but its body goes on.
    ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}}));
    q->Close();
  }
  // Writes the application document whose configfilters declare the initiative types. Tests that
  // are not about types pass an empty list.
  static void Application(const List& configFilters) {
    toolkit::ObjectId id;
    ASSERT_TRUE(toolkit::ObjectId::FromHex(kSumApp, &id));
    Insert("ss_application", M{{"_id", Value(id)}, {"name", "Summary"}, {"configfilters", Value(configFilters)}});
  }
  // idx is what an initiative's SCCategory is matched with: a driver with idx "1" counts the
  // initiatives of category "1".
  static void Driver(const std::string& idx, const std::string& name, const List& metrics) {
    Insert(DriverTable(),
           M{{"idx", idx}, {"name", name}, {"businessmetric", Value(metrics)}});
  }
  // As the expectations below show, direction 0 counts as Unchanged, 1 as Improved and 2 as
  // Declined, while 3 adds to none of the three.
  static Value Metric(const std::string& id, int direction) {
    return Value(M{{"id", id}, {"metricdirection", direction}, {"name", "metric " + id}});
  }
  static void Initiative(const std::string& category, const Value& start, const Value& finish, M extra = M()) {
    M doc{{"SCCategory", category}, {"StartDate", start}, {"FinishDate", finish}};
    // The extra fields are set after the three fixed ones, so a test can add a type or a stage
    // without repeating the dates.
    for (const auto& e : extra.Entries()) doc.Set(e.key, e.value);
    Insert(T("Initiative"), doc);
  }
  // The default actual value is nonzero because a row with 0 does not qualify when the latest
  // period is looked for; one test passes 0 for just that reason.
  static void MetricValue(const std::string& country, const std::string& major, const std::string& bm, const std::string& rag,
                     const Value& period, int64_t actual = 5) {
    Insert(T("BusinessMetricsData"), M{{"country", country}, {"majorregion", major}, {"bmid", bm}, {"rag", rag},
                                       {"period", period}, {"actualytd", Value(actual)}});
  }
  static Answer Summary(Browser& b, const std::string& body) { return Post(b, "/duv-ev/dashboard/getdata", body); }
  // Posts a valid key and unwraps "Data" from the answer. It uses EXPECT because gtest's ASSERT
  // macros need a function returning void; on a body that is no map it returns an empty M, and the
  // caller's own expectations then fail as well.
  static M Data(Browser& b) {
    Answer a = Summary(b, "{\"Key\": \"" + KeyOf(kSumApp, "overview") + "\"}");
    EXPECT_EQ(a.status, 200) << a.body;
    if (!a.json.IsMap()) return M();
    M r = a.json.AsM();
    EXPECT_FALSE(r.Get("IsError").Bool()) << a.body;
    return r.Get("Data").AsM();
  }
  // The rows as sorted JSON texts: lists whose order is not fixed compare as sets.
  static std::vector<std::string> AsSet(const Value& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows.Items()) out.push_back(toolkit::Jsonify(r));
    std::sort(out.begin(), out.end());
    return out;
  }
  // The numbers come in the order amber, green, red: Row("France", "EUR", 0, 2, 2) means no amber,
  // two green and two red. The text is made by the same Jsonify that AsSet applies to the answer,
  // so the two can be compared as strings.
  static std::string Row(const std::string& country, const std::string& major, int a, int g, int r) {
    return toolkit::Jsonify(Value(M{{"Country", country}, {"MajorRegion", major}, {"AMBER", Value(int64_t{a})},
                                    {"GREEN", Value(int64_t{g})}, {"RED", Value(int64_t{r})}}));
  }
  static std::string Type(const std::string& name, int total) {
    return toolkit::Jsonify(Value(M{{"Name", name}, {"Total", Value(int64_t{total})}}));
  }
};

// Checks two counts of the same initiatives: per stage, joined by LifeCycleId, and over the whole
// year by type. Stages that share a code make the two differ.
TEST_F(SummaryTest, LifeCycleAndTypeCounts) {
  // Declared types are taken from CF17: "Other" stands under CF1 and has no row in the answer.
  // Ghost is declared twice and used by no initiative, which gives two zero rows; Beta is declared
  // twice too, but an initiative has it, so no zero row is added.
  Application(L({Value(M{{"_id", "CF17"}, {"list", Value(L({Value(M{{"value", "Alpha"}, {"text", "A"}}),
                                                             Value(M{{"value", "Ghost"}}), Value(M{{"value", "Ghost"}})}))}}),
                 Value(M{{"_id", "CF1"}, {"list", Value(L({Value(M{{"value", "Other"}})}))}}),
                 Value(M{{"_id", "CF17"}, {"list", Value(L({Value(M{{"value", "Beta"}}), Value(M{{"value", "Beta"}})}))}})}));
  for (const auto& [id, name] : std::vector<std::pair<std::string, std::string>>{
           {"S1", "Idea"}, {"S2", "Build"}, {"S2", "Build again"}, {"S3", "Empty"}})
    Insert(T("MasterLifeCycle"), M{{"Id", id}, {"Name", name}});
  // The dates are the same for each call and lie within 2026, so type and stage are all that can
  // change the counts.
  auto typed = [](const std::string& type, const std::string& stage) {
    Initiative("1", D(2026, 2, 1), D(2026, 3, 1), M{{"type", type}, {"LifeCycleId", stage}});
  };
  typed("Alpha", "S1");
  typed("Alpha", "S1");
  typed("Beta", "S1");
  typed("Gamma", "S2");   // undeclared, in a code that two stages share
  typed("Delta", "SX");   // a code of no stage
  Initiative("1", D(2025, 1, 1), D(2025, 2, 1), M{{"type", "Old"}, {"LifeCycleId", "S1"}});  // last year
  Browser b = Login("sumi");
  M data = Data(b);
  const List stages = data.Get("ClientLifeCycle").Items();
  // ASSERT, because stages[0] to stages[3] are indexed below. There are four rows for three codes:
  // a stage is not merged with another of the same code.
  ASSERT_EQ(stages.size(), 4u) << toolkit::Jsonify(data.Get("ClientLifeCycle"));
  std::vector<std::string> codes, names;
  for (const auto& s : stages) {
    codes.push_back(s.AsM().GetString("LifeCycleId"));
    names.push_back(s.AsM().GetString("LifeCycle"));
  }
  EXPECT_EQ(codes, (std::vector<std::string>{"S1", "S2", "S2", "S3"}));
  EXPECT_EQ(names, (std::vector<std::string>{"Idea", "Build", "Build again", "Empty"}));
  EXPECT_EQ(AsSet(stages[0].AsM().Get("InitiativeType")), (std::vector<std::string>{Type("Alpha", 2), Type("Beta", 1)}));
  // Both S2 stages get the same Gamma initiative, since the code is all that ties an initiative to
  // a stage.
  EXPECT_EQ(AsSet(stages[1].AsM().Get("InitiativeType")), (std::vector<std::string>{Type("Gamma", 1)}));
  EXPECT_EQ(AsSet(stages[2].AsM().Get("InitiativeType")), (std::vector<std::string>{Type("Gamma", 1)}));
  // A stage without initiatives has to carry an empty list and not null; the length alone would
  // not tell the two apart.
  ASSERT_TRUE(stages[3].AsM().Get("InitiativeType").IsList());
  EXPECT_EQ(stages[3].AsM().Get("InitiativeType").Len(), 0u);

  M comparison = data.Get("InitiativeComparison").AsM();
  const List types = comparison.Get("InitiativeType").Items();
  ASSERT_EQ(types.size(), 5u) << toolkit::Jsonify(comparison.Get("InitiativeType"));
  // Alpha and Beta come in the order of the stage's rows; Gamma twice over; the unmet declared type last,
  // once per declaration.
  std::vector<std::string> first{toolkit::Jsonify(types[0]), toolkit::Jsonify(types[1])};
  std::sort(first.begin(), first.end());
  EXPECT_EQ(first, (std::vector<std::string>{Type("Alpha", 2), Type("Beta", 1)}));
  // One Gamma initiative totals 2 because this list adds up the stage rows, and S2 has two of
  // them. Delta is in no stage and so is missing here.
  EXPECT_EQ(toolkit::Jsonify(types[2]), Type("Gamma", 2));
  EXPECT_EQ(toolkit::Jsonify(types[3]), Type("Ghost", 0));
  EXPECT_EQ(toolkit::Jsonify(types[4]), Type("Ghost", 0));
  // This total is of initiatives, not stage rows: Alpha 2, Beta 1, Gamma 1 and Delta 1 make 5.
  // Delta counts although it has no stage, and the one from 2025 does not.
  EXPECT_EQ(comparison.GetInt("Active") + comparison.GetInt("Completed"), 5);
}

// Compares three counts over the latest period, which has to come out as 1 May: MetricStatus takes
// its rows once each, whereas the country and region lists go by the drivers' key metrics.
TEST_F(SummaryTest, StatusCountsByCountryAndRegion) {
  Application(List{});
  // BM1 belongs to both drivers with different directions, and BM2 has direction 3. This drives
  // the doubled rows and the direction counts below.
  Driver("1", "Growth", L({Metric("BM1", 1), Metric("BM2", 3)}));
  Driver("2", "Care", L({Metric("BM1", 2)}));
  for (const auto& [country, major] : std::vector<std::pair<std::string, std::string>>{
           {"France", "EUR"}, {"Spain", "EUR"}, {"Japan", "ASA"}})
    Insert(T("Region"), M{{"Country", country}, {"Major_Region", major}});
  const Value period = D(2026, 5, 1);
  MetricValue("France", "EUR", "BM1", "red", period);
  MetricValue("France", "EUR", "BM1", "green", period);
  MetricValue("Spain", "EUR", "BM2", "Red", period);    // a row, but no count
  MetricValue("Japan", "ASA", "BM9", "amber", period);  // no key metric
  MetricValue("EUR", "EUR", "BM1", "amber", period);    // the region's own value
  MetricValue("France", "EUR", "BM1", "red", D(2026, 4, 1));     // an older period
  MetricValue("France", "EUR", "BM1", "", D(2026, 7, 1));        // no status: no period
  MetricValue("France", "EUR", "BM1", "red", D(2026, 8, 1), 0);  // no actual value: no period
  Browser b = Login("sumi");
  M data = Data(b);
  // Amber is 2 from Japan's BM9 and the region's own value, so a metric need not be a key metric
  // to count here. Red is 1: France's "red" counts, Spain's "Red" does not, as case matters.
  EXPECT_EQ(toolkit::Jsonify(data.Get("MetricStatus")), R"({"Amber":2,"Green":1,"Red":1})");
  // BM1 is a key metric of both drivers: its counts come twice.
  EXPECT_EQ(AsSet(data.Get("NumberOfMetric")),
            (std::vector<std::string>{Row("France", "EUR", 0, 2, 2), Row("Spain", "EUR", 0, 0, 0)}));
  // EUR's own amber value counts twice, once per driver with BM1. It shows up here and not among
  // the countries, because its country equals its major region. ASA has a zero row although its
  // one value is for no key metric.
  EXPECT_EQ(AsSet(data.Get("NumberOfMetricRegion")),
            (std::vector<std::string>{Row("ASA", "ASA", 0, 0, 0), Row("EUR", "EUR", 2, 0, 0)}));
  // Two metrics of Growth and one of Care: BM1 is counted per driver, not once.
  EXPECT_EQ(data.GetInt("Metrics"), 3);
  EXPECT_EQ(toolkit::Jsonify(data.Get("MetricDirection")), R"({"Declined":1,"Improved":1,"Unchanged":0})");
}

// With no metric data the rows come from the Region table instead. France is stored twice but
// gives one row, so places are made unique.
TEST_F(SummaryTest, WithoutValuesEveryPlaceHasAZeroRow) {
  Application(List{});
  Driver("1", "Growth", L({Metric("BM1", 0)}));
  for (const auto& [country, major] : std::vector<std::pair<std::string, std::string>>{
           {"France", "EUR"}, {"France", "EUR"}, {"Japan", "ASA"}})
    Insert(T("Region"), M{{"Country", country}, {"Major_Region", major}});
  Browser b = Login("sumi");
  M data = Data(b);
  EXPECT_EQ(AsSet(data.Get("NumberOfMetric")),
            (std::vector<std::string>{Row("France", "EUR", 0, 0, 0), Row("Japan", "ASA", 0, 0, 0)}));
  EXPECT_EQ(AsSet(data.Get("NumberOfMetricRegion")),
            (std::vector<std::string>{Row("ASA", "ASA", 0, 0, 0), Row("EUR", "EUR", 0, 0, 0)}));
  EXPECT_EQ(toolkit::Jsonify(data.Get("MetricStatus")), R"({"Amber":0,"Green":0,"Red":0})");
  EXPECT_EQ(toolkit::Jsonify(data.Get("MetricDirection")), R"({"Declined":0,"Improved":0,"Unchanged":1})");

  // An empty Region table: two empty lists.
  Clear(T("Region"));
  // The same session asks again, so the answer has to follow the table as it is now and cannot be
  // one kept from the first request.
  data = Data(b);
  EXPECT_EQ(toolkit::Jsonify(data.Get("NumberOfMetric")), "[]");
  EXPECT_EQ(toolkit::Jsonify(data.Get("NumberOfMetricRegion")), "[]");
}

// An initiative belongs to the year when its span overlaps it. The rows cover each way to overlap
// 2026, plus one on either side of it.
TEST_F(SummaryTest, DriversCountTheInitiativesOfTheYear) {
  Application(List{});
  Driver("1", "Growth", L({Metric("BM1", 1), Metric("BM2", 3)}));
  Driver("2", "Care", List{});
  Initiative("1", D(2025, 6, 1), D(2026, 3, 1));   // finishes in the year
  Initiative("1", D(2025, 1, 1), D(2027, 6, 1));   // spans it
  Initiative("1", D(2026, 10, 1), D(2027, 3, 1));  // starts in it
  Initiative("1", D(2026, 2, 1), D(2026, 4, 1));   // lies in it
  Initiative("1", D(2025, 1, 1), D(2025, 12, 1));  // last year
  Initiative("1", D(2027, 1, 5), D(2027, 2, 1));   // next year
  Initiative("2", D(2026, 2, 1), D(2026, 4, 1));
  Initiative("9", D(2026, 2, 1), D(2026, 4, 1));   // of no driver
  Browser b = Login("sumi");
  M data = Data(b);
  // Growth gets the first four initiatives and Care one. The drivers come in the order of idx, and
  // Care, with an empty metric list, still has a row with 0 metrics.
  EXPECT_EQ(toolkit::Jsonify(data.Get("Summary")),
            R"([{"Initiatives":4,"Metrics":2,"Name":"Growth"},{"Initiatives":1,"Metrics":0,"Name":"Care"}])");
  EXPECT_EQ(data.GetInt("Metrics"), 2);
  // The sum of the drivers' counts, 4 + 1, so the initiative of category "9" is left out.
  EXPECT_EQ(data.GetInt("Initiatives"), 5);
  // A direction of 3 counts in "Metrics" only.
  EXPECT_EQ(toolkit::Jsonify(data.Get("MetricDirection")), R"({"Declined":0,"Improved":1,"Unchanged":0})");
  M comparison = data.Get("InitiativeComparison").AsM();
  // Here category "9" does count, which makes 6: the comparison looks at the year's initiatives
  // whether or not a driver matches.
  EXPECT_EQ(comparison.GetInt("Active") + comparison.GetInt("Completed"), 6);
  // Finished before the clock's day: the first and the fourth, the seventh and the eighth.
  EXPECT_EQ(comparison.GetInt("Completed"), 4);
  // None of them was set complete: all four are past their end dates, counted apart.
  EXPECT_EQ(comparison.GetInt("Overdue"), 4);
  // No metric data: the status counts are zero.
  EXPECT_EQ(toolkit::Jsonify(data.Get("MetricStatus")), R"({"Amber":0,"Green":0,"Red":0})");
}

// A milestone ends with "EndDate", whereas an initiative ends with "FinishDate".
M Milestone(const std::string& name, const Value& start, const Value& end) {
  return M{{"Name", name}, {"StartDate", start}, {"EndDate", end}};
}

Value Milestones(std::initializer_list<M> ms) {
  List out;
  for (const auto& m : ms) out.push_back(Value(m));
  return Value(out);
}

// Stores one initiative per case and reads from the counts whether it is completed at kNow. When
// there are milestones they decide, and not the finish date: the unnamed ones below leave the
// initiative active although its finish has passed. A name of a single space is still a name.
TEST_F(SummaryTest, CompletionRule) {
  struct Case {
    const char* what;
    M initiative;
    bool completed;
  };
  const std::vector<Case> cases = {
      {"set as complete, finish ahead", M{{"SetAsComplete", true}, {"StartDate", D(2026, 1, 1)}, {"FinishDate", D(2026, 12, 1)}}, true},
      {"finish passed", M{{"StartDate", D(2026, 1, 1)}, {"FinishDate", D(2026, 6, 1)}}, true},
      {"finish ahead", M{{"StartDate", D(2026, 1, 1)}, {"FinishDate", D(2026, 12, 1)}}, false},
      {"equal dates ahead", M{{"StartDate", D(2026, 9, 1)}, {"FinishDate", D(2026, 9, 1)}}, false},
      {"unnamed milestones, all ended",
       M{{"StartDate", D(2026, 1, 1)}, {"FinishDate", D(2026, 6, 1)},
         {"Milestones", Milestones({Milestone("", D(2026, 1, 1), D(2026, 3, 1)), Milestone("", D(2026, 3, 1), D(2026, 6, 1))})}},
       false},
      {"named milestones, all ended",
       M{{"StartDate", D(2026, 1, 1)}, {"FinishDate", D(2026, 6, 1)},
         {"Milestones", Milestones({Milestone("a", D(2026, 1, 1), D(2026, 3, 1)), Milestone(" ", D(2026, 3, 1), D(2026, 6, 1))})}},
       true},
      {"a milestone ends within the next day",
       M{{"StartDate", D(2026, 1, 1)}, {"FinishDate", D(2026, 6, 16)},
         {"Milestones", Milestones({Milestone("a", D(2026, 1, 1), D(2026, 6, 16))})}},
       true},
      {"zero spans",
       M{{"StartDate", D(2026, 1, 1)}, {"FinishDate", D(2026, 1, 1)},
         {"Milestones", Milestones({Milestone("a", D(2026, 1, 1), D(2026, 1, 1)), Milestone("b", D(2026, 1, 1), D(2026, 1, 1))})}},
       false},
      // One day and two days: the shares come to 99.99999999999999, which counts as 100.
      {"weights just below one",
       M{{"StartDate", D(2026, 1, 1)}, {"FinishDate", D(2026, 1, 4)},
         {"Milestones", Milestones({Milestone("a", D(2026, 1, 1), D(2026, 1, 2)), Milestone("b", D(2026, 1, 2), D(2026, 1, 4))})}},
       true},
  };
  Application(List{});
  Browser b = Login("sumi");
  for (const auto& c : cases) {
    // Just one initiative may be stored at a time, so that Completed and Active are 1 and 0 or the
    // reverse; leftovers from the case before would add to them.
    Clear(T("Initiative"));
    Insert(T("Initiative"), c.initiative);
    M comparison = Data(b).Get("InitiativeComparison").AsM();
    EXPECT_EQ(comparison.GetInt("Completed"), c.completed ? 1 : 0) << c.what;
    EXPECT_EQ(comparison.GetInt("Active"), c.completed ? 0 : 1) << c.what;
  }
}

// The progress itself, where the completed count cannot tell the cases apart.
TEST(SummaryProgressTest, FractionalDaysAndEarlyStarts) {
  using duvev::controllers::dashboard::SummaryProgress;
  auto at = [](int m, int d, int h = 0) { return Time::Date(2026, m, d, h); };
  // Half of a ten-day span, to the hour.
  EXPECT_DOUBLE_EQ(SummaryProgress(M{{"StartDate", Value(at(6, 10, 12))}, {"FinishDate", Value(at(6, 20, 12))}}, at(6, 15, 12)), 50);
  // A milestone starting within the next day has started: its share is negative.
  M early{{"Milestones", Milestones({Milestone("a", Value(at(6, 1)), Value(at(6, 11))),
                                     Milestone("b", Value(at(6, 16)), Value(at(6, 26)))})}};
  // Both milestones last ten days, so each weighs 50. The first is done and gives 50; the second
  // starts half a day later than the clock and gives 50 * -0.05 = -2.5, so the progress is 47.5.
  EXPECT_DOUBLE_EQ(SummaryProgress(early, at(6, 15, 12)), 50 + 50 * (-0.5 / 10));
  // Starting more than a day ahead, it adds nothing.
  EXPECT_DOUBLE_EQ(SummaryProgress(early, at(6, 14, 12)), 50);
  // The spans of one and two days weigh a third and two thirds, and both are long over by June.
  M split{{"Milestones", Milestones({Milestone("a", Value(at(1, 1)), Value(at(1, 2))), Milestone("b", Value(at(1, 2)), Value(at(1, 4)))})}};
  // The raw progress stays a rounding error below 100, while SummaryCompleted accepts it.
  // Comparing the progress with 100 directly would leave this initiative active.
  EXPECT_LT(SummaryProgress(split, at(6, 1)), 100);
  EXPECT_TRUE(duvev::controllers::dashboard::SummaryCompleted(split, at(6, 1)));
}

TEST_F(SummaryTest, BadInput) {
  Application(List{});
  // With a key that opens, this driver would give "Summary" a row, so the "[]" expected below
  // shows that it was not read.
  Driver("1", "Growth", L({Metric("BM1", 1)}));
  Initiative("1", D(2026, 2, 1), D(2026, 4, 1));
  Browser b = Login("sumi");
  // A body that is no JSON, and a key that does not open: no stored collection of the application is read.
  for (const std::string& body : {std::string("not json"), std::string("{\"Key\": \"no-such-key\"}")}) {
    Answer a = Summary(b, body);
    ASSERT_EQ(a.status, 200) << body << ": " << a.body;
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    M r = a.json.AsM();
    EXPECT_FALSE(r.Get("IsError").Bool()) << a.body;
    M data = r.Get("Data").AsM();
    EXPECT_EQ(toolkit::Jsonify(data.Get("Summary")), "[]") << body;
    // Null here, whereas a readable application without initiatives in a stage gives lists.
    EXPECT_TRUE(data.Get("ClientLifeCycle").IsNil()) << a.body;
    EXPECT_EQ(data.Get("InitiativeComparison").AsM().GetInt("Active"), 0) << a.body;
  }
  // A latest period that is no date ends through the guard.
  MetricValue("France", "EUR", "BM1", "red", Value("2026-05"));
  // The period is stored as the string "2026-05" and not as a time. The answer is still a 200, but
  // its body is null in place of the usual map with "IsError" and "Data".
  Answer odd = Summary(b, "{\"Key\": \"" + KeyOf(kSumApp, "overview") + "\"}");
  EXPECT_EQ(odd.status, 200);
  // Looks at the first four characters only, so anything after the null, such as a line end, does
  // not matter.
  EXPECT_EQ(odd.body.substr(0, 4), "null") << odd.body;
  EXPECT_TRUE(odd.json.IsNil());
  // A key of an application the user holds no role in.
  Answer other = Summary(b, "{\"Key\": \"" + KeyOf(kAppB, "overview") + "\"}");
  EXPECT_EQ(other.status, 307);
  // Without a session: the guard's redirect.
  Browser nobody;
  // This browser never went through Login, so the key is valid but there is no session behind it.
  Answer out = Summary(nobody, "{\"Key\": \"" + KeyOf(kSumApp, "overview") + "\"}");
  EXPECT_EQ(out.status, 307);
}

}  // namespace
}  // namespace duvev_dashboard_test
