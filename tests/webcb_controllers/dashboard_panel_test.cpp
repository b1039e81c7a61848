// web-cb's dashboard initiative panel and header counts over HTTP with the embedded store and the
// dashboard's clock injected: the geography of the metric values, the key-metric refresh, the driver
// categories, the initiative filters and scopes, the owned ids, the tasks, the attachment names, the
// header's six counts and the failed reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "apps/web-cb/controllers/base/base_helpers.h"
#include "apps/web-cb/controllers/dashboard/dashboard_controller.h"
#include "apps/web-cb/controllers/dashboard/panel_data.h"
#include "dalven/query.h"
#include "failing_store/failing_store.h"
#include "toolkit/convert.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "webcb_controllers/fixture.h"

namespace webcb_controllers_test {
namespace panel_cases {

using toolkit::List;
using toolkit::M;
using toolkit::Time;
using toolkit::Value;

// A figure stored with this value counts as not available. In the refresh cases it turns a budget
// into 0 with NABudget set, and a row whose actual holds it cannot become the current row.
constexpr double kMarker = 130895111188.0;
// The clock's default year, the year in AllOn's request and the year of the cleared tables all
// come from this constant, so a test that leaves SCYear alone reads the tables it seeded.
constexpr int kYear = 2024;

// The hour, minute and second default to midnight, so a bare date sits exactly on a day's
// boundary. The inclusive ends of the date windows are tested with such values.
Time Day(int y, int m, int d, int h = 0, int min = 0, int s = 0) { return Time::Date(y, m, d, h, min, s); }
// Brings a number to a double before comparing, so an assertion does not depend on whether the
// JSON answer held 80 or 80.0.
double D(const Value& v) { return toolkit::ToFloat64(v); }
// Builds the list form that Region, Country, BDFilter and the owner fields take, both in stored
// documents and in requests.
List Texts(std::initializer_list<const char*> items) {
  List out;
  for (const char* t : items) out.push_back(Value(t));
  return out;
}

// Every flag of the panel set, so that only the case's changes filter.
M AllOn() {
  M r;
  // The keys are the request's own field names and have to keep this exact spelling. A flag left
  // out here would no longer be switched on, and the cases that change a different flag would
  // start filtering on two things.
  for (const char* f : {"Low", "Medium", "High", "Primary", "Secondary", "CBLead", "BankWide", "Task", "IsExellerator",
                        "IsOperationalExcellence", "IsBE", "IsBP"})
    r.Set(f, Value(true));
  r.Set("SCYear", Value(int64_t{kYear}));
  return r;
}
// The base map is taken by value, so the caller's map keeps its entries. A key present in both
// takes the value from the changes: With(AllOn(), {Low: false}) keeps the other flags on and turns
// Low off.
M With(M r, const M& changes) {
  for (const auto& e : changes.Entries()) r.Set(e.key, e.value);
  return r;
}

// Fixture for the panel route. Roles and accounts are seeded once, the data tables are emptied
// before each test, and a test then inserts its documents, posts through Panel and reads the
// answer with Names, FirstMetric or History. DashboardHeader derives from it and shares the
// seeding, the clock and the inserts.
class DashboardPanel : public ServerTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    // GoogleTest runs this function again for the derived DashboardHeader suite. The flag is
    // shared by both runs, so the access rows with their fixed ids and the accounts are inserted a
    // single time.
    static bool once = false;
    if (once) return;
    once = true;
    struct Role {
      const char* id;
      M rights;  // the INITIATIVE row's scopes
    };
    // The roles differ in nothing but the scope and the right on INITIATIVE, so a difference
    // between two accounts' answers comes from that right alone.
    const Role roles[] = {
        {"CB_PNL_GLOBAL", M{{"global", M{{"read", true}}}}},
        {"CB_PNL_OWNED", M{{"global", M{{"owned", true}}}}},
        {"CB_PNL_REGION", M{{"region", M{{"read", true}}}}},
        {"CB_PNL_READOWN", M{{"global", M{{"read", true}, {"owned", true}}}}},
    };
    for (const Role& r : roles) {
      // The id is derived from the role, which keeps the rows distinct. The scopes are then copied
      // in as top-level fields beside "accessid", the shape in which the rights are stored.
      M row{{"_id", std::string("pnl-") + r.id}, {"roleid", r.id}, {"accessid", "INITIATIVE"}, {"allowstatus", true}};
      for (const auto& e : r.rights.Entries()) row.Set(e.key, e.value);
      InsertAcl("acl_accessibility", row);
    }
    AddAccount("pnlglobal", {"CB_PNL_GLOBAL"});
    AddAccount("pnlowned", {"CB_PNL_OWNED"});
    AddAccount("pnlregion", {"CB_PNL_REGION"});
    AddAccount("pnlreadown", {"CB_PNL_READOWN"});
    // This role gets no access row at all: its account passes web-cb's gate by the role's CB_
    // prefix but holds neither Read nor Owned on initiatives.
    AddAccount("pnlnone", {"CB_PNL_NOTHING"});
    // A role without the CB_ prefix. The account can log in, yet the dashboard routes answer it
    // with "Access denied".
    AddAccount("pnlother", {"XX_PNL_OTHER"});
  }
  void SetUp() override {
    ServerTest::SetUp();
    // The lambda reads now_ each time the dashboard asks for the time, so a test may assign now_
    // after SetUp, even between two requests, and the next request follows it.
    webcb::controllers::dashboard::SetDashboardClock([this] { return now_; });
    // The store is shared by the whole suite, so rows left by an earlier test would enter the
    // lists and counts of the next one. TheKeyMetricRefresh also calls SetUp itself to get empty
    // tables between its cases.
    for (const char* t : {"BusinessMetricsData", "Initiative", "Task", "MasterLifeCycle"}) Clear(t);
    // These two collections exist per year. Only those of kYear are emptied, so a test that seeds
    // another year's table has to clear it itself.
    for (const char* t : {"SummaryBusinessDriver", "BusinessDriverL1"}) Clear(webcb::controllers::SCTableName(kYear, t));
  }
  void TearDown() override {
    // The installed clock holds a pointer to this fixture object, which is destroyed after the
    // test. It is taken out first, so no later request can call into a dead object.
    webcb::controllers::dashboard::SetDashboardClock(nullptr);
    ServerTest::TearDown();
  }

  static void Clear(const std::string& table) {
    // The delete has no filter and so removes every row of the table. Exec returns an error that
    // tests true on failure, hence ASSERT_FALSE; the macro requires the function to return void.
    auto q = base_->Ctx->Connection->NewQuery()->From(table)->Delete();
    ASSERT_FALSE(q->Exec());
    q->Close();
  }
  static void Insert(const std::string& table, const M& doc) {
    auto q = base_->Ctx->Connection->NewQuery()->From(table)->Insert();
    // The document travels under the "data" key of Exec's parameters, not as the parameters
    // themselves.
    ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}}));
    q->Close();
  }
  // A key-enabler driver of the year with its key metrics.
  static void Driver(const std::string& idx, const std::string& category, const std::vector<M>& metrics,
                     const std::string& type = "Key Enablers") {
    List list;
    // Each metric is wrapped as a Value in order, and FirstMetric later relies on that order to
    // pick out the first one.
    for (const M& m : metrics) list.push_back(Value(m));
    M doc{{"_id", Value(toolkit::ObjectId::New())}, {"Id", idx}, {"Name", idx + " driver"}, {"Type", type},
          {"category", category}};
    // A driver given no metrics is stored without the field instead of with an empty list, which
    // is the form the category and year tests use.
    if (!list.empty()) doc.Set("BusinessMetrics", Value(list));
    Insert(webcb::controllers::SCTableName(kYear, "SummaryBusinessDriver"), doc);
  }
  static M ValueRow(const std::string& bmid, const std::string& major, const std::string& country, const Time& period,
                    double actual) {
    // The fixed figures are what the expected differences rest on. With an actual of 80 and the
    // budget of 50, a metric of valuetype 1 is 30 above budget, and one without a valuetype gives
    // 50 - 80 = -30. All four not-available flags start false, so a case switches on just the one
    // it tests.
    return M{{"_id", Value(toolkit::ObjectId::New())}, {"bmid", bmid}, {"majorregion", major}, {"country", country},
             {"period", Value(period)}, {"actualytd", Value(actual)}, {"target", Value(100.0)},
             {"baseline", Value(10.0)}, {"budget", Value(50.0)}, {"rag", "green"},
             {"naactual", false}, {"nabaseline", false}, {"natarget", false}, {"nabudget", false},
             {"updateddate", Value(Day(kYear, 7, 1))}};
  }
  // A key-enabler initiative (every filter passes it unless the fields say otherwise).
  static M Initiative(const std::string& name, const M& fields = M()) {
    // InitiativeID and ProjectName both carry the given name, so the assertions can refer to a
    // document by that name while its generated _id differs from run to run.
    M doc{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", name}, {"ProjectName", name},
          {"InitiativeType", "KeyEnablers"}, {"BusinessDriverImpact", "Primary"}, {"BusinessImpact", "High"},
          {"type", "CBLED"}, {"StartDate", Value(Day(2024, 1, 1))}, {"FinishDate", Value(Day(2024, 12, 1))}};
    // The case's fields are applied last and replace the defaults. A field that must be absent has
    // to be removed with Unset afterwards, as the "missing impact" document does.
    for (const auto& e : fields.Entries()) doc.Set(e.key, e.value);
    return doc;
  }

  // The panel's answer for the account (a bare map), with the session's country and full name.
  M Panel(const std::string& login, const M& request, const std::string& country = "",
          const std::string& fullname = "") {
    Browser b = Login(login);
    // The session values are set after the login and before the request. Empty arguments leave
    // what the login put there.
    if (!country.empty()) SetSession(b, "country", country);
    if (!fullname.empty()) SetSession(b, "fullname", fullname);
    Answer a = Post(b, "/web-cb/dashboard/getpaneldata", toolkit::Jsonify(Value(request)));
    EXPECT_EQ(a.status, 200) << a.body;
    // A good answer is the bare panel map without an "IsError" key, so the mere presence of that
    // key marks a failure, whatever its value. The function returns a map and cannot use ASSERT,
    // so it records the failure and hands back an empty map.
    if (!a.json.IsMap() || a.json.AsM().Find("IsError")) {
      ADD_FAILURE() << "not the panel's answer: " << a.body.substr(0, 400);
      return M();
    }
    return a.json.AsM();
  }
  static std::vector<std::string> Names(const M& answer) {
    std::vector<std::string> out;
    for (const Value& v : answer.Get("Project").Items()) out.push_back(v.AsM().GetString("ProjectName"));
    // Sorting makes the comparison independent of the order in the answer. The expected lists in
    // the cases therefore have to be written in sorted order too.
    std::sort(out.begin(), out.end());
    return out;
  }
  // The first key metric of the first driver of the answer.
  static M FirstMetric(const M& answer) {
    const List drivers = answer.Get("SummaryBusinessDriver").Items();
    // An answer without drivers, or whose first driver has no metrics, gives an empty map in place
    // of an access past the end of the list.
    if (drivers.empty() || drivers[0].AsM().Get("BusinessMetrics").Len() == 0) return M();
    return drivers[0].AsM().Get("BusinessMetrics").Items()[0].AsM();
  }
  // Keeps the answer's own order, because the expected histories run from the oldest period to the
  // newest and the order is part of what is tested.
  static std::vector<double> History(const M& metric) {
    std::vector<double> out;
    for (const Value& v : metric.Get("ActualData").Items()) out.push_back(D(v.AsM().Get("Value")));
    return out;
  }

  // Noon in mid-June leaves room for finish dates on both sides within the year. GoogleTest makes
  // a new fixture object per test, so a changed clock does not carry over to the next test; a
  // direct call of SetUp leaves it as it is.
  Time now_ = Day(kYear, 6, 15, 12);
};

TEST_F(DashboardPanel, TheMetricValuesAreThoseOfTheChosenGeography) {
  // Each value row below has a different actual, so the history alone tells which rows the
  // geography picked. The BM2 row has the latest period of all and would show up as a 9 if rows
  // were not matched to their metric.
  Driver("BD1", "Business Enablement", {M{{"id", "BM1"}, {"valuetype", 1}}});
  Insert("BusinessMetricsData", ValueRow("BM1", "GLOBAL", "GLOBAL", Day(kYear, 1, 1), 1));
  Insert("BusinessMetricsData", ValueRow("BM1", "ASA", "ASA", Day(kYear, 1, 1), 2));
  Insert("BusinessMetricsData", ValueRow("BM1", "ASA", "SG", Day(kYear, 1, 1), 3));
  Insert("BusinessMetricsData", ValueRow("BM1", "GCNA", "SG", Day(kYear, 2, 1), 4));
  Insert("BusinessMetricsData", ValueRow("BM1", "ASA", "IN", Day(kYear, 1, 1), 5));
  Insert("BusinessMetricsData", ValueRow("BM2", "GLOBAL", "GLOBAL", Day(kYear, 3, 1), 9));
  struct Case {
    const char* what;
    const char* region;
    const char* country;
    const char* sessionCountry;
    std::vector<double> history;
  };
  // For ASA with SG the expected {3, 4} joins the January row under ASA with the February row
  // under GCNA: once a country is chosen, the row's major region no longer matters. With IN in the
  // session the same request gives {5}.
  const Case cases[] = {
      {"the words Region and Country", "Region", "Country", "", {1}},
      {"both empty", "", "", "", {1}},
      {"a region code without a country", "ASA", "", "", {2}},
      {"a country of the region: that country whatever its major region", "ASA", "SG", "", {3, 4}},
      {"the session's country overrides both", "ASA", "SG", "IN", {5}},
      {"the session's country overrides the defaults", "", "", "SG", {3, 4}},
  };
  for (const Case& c : cases) {
    M metric = FirstMetric(Panel("pnlglobal", With(AllOn(), M{{"SCRegion", c.region}, {"SCCountry", c.country}}),
                                 c.sessionCountry));
    EXPECT_EQ(History(metric), c.history) << c.what;
    // The rows come oldest first, so the last history entry is also the current value: 4 for SG,
    // from the February row.
    EXPECT_EQ(D(metric.Get("CurrentValue")), c.history.back()) << c.what;
  }
}

TEST_F(DashboardPanel, TheCategoryChoiceOfTheKeyEnablerDrivers) {
  Driver("BE", "Business Enablement", {});
  Driver("BP", "Business Protection", {});
  // This driver and the next have a category that would pass, but their types are "Driver" and
  // "KeyEnablers". The filtered list takes "Key Enablers" with the space, so neither may appear in
  // it.
  Driver("DR", "Business Enablement", {}, "Driver");
  Driver("KE", "Business Enablement", {}, "KeyEnablers");
  struct Case {
    bool be, bp;
    std::vector<std::string> drivers;
  };
  // Both flags off gives the same two drivers as both on: the category narrows the list just when
  // exactly one of the flags is set.
  const Case cases[] = {{true, true, {"BE", "BP"}}, {false, false, {"BE", "BP"}}, {true, false, {"BE"}}, {false, true, {"BP"}}};
  for (const Case& c : cases) {
    M answer = Panel("pnlglobal", With(AllOn(), M{{"IsBE", c.be}, {"IsBP", c.bp}}));
    std::vector<std::string> ids;
    for (const Value& d : answer.Get("SummaryBusinessDriver").Items()) ids.push_back(d.AsM().GetString("Idx"));
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, c.drivers) << "IsBE " << c.be << " IsBP " << c.bp;
    EXPECT_EQ(answer.Get("AllSummaryBusinessDriver").Len(), 4u) << "every driver, unfiltered";
  }
}

TEST_F(DashboardPanel, TheYearDefaultsToTheClocksYear) {
  now_ = Day(kYear, 3, 1);
  Driver("BE", "Business Enablement", {});
  // Seq 2 goes in before seq 1, so insertion order would give SC2 first and the check on SC1
  // proves the sort.
  Insert(webcb::controllers::SCTableName(kYear, "BusinessDriverL1"), M{{"_id", 2}, {"idx", "SC2"}, {"seq", 2}});
  Insert(webcb::controllers::SCTableName(kYear, "BusinessDriverL1"), M{{"_id", 1}, {"idx", "SC1"}, {"seq", 1}});
  M request = AllOn();
  // A year of 0 stands for none chosen. The clock says March 2024, so the tables of 2024 are read,
  // and those are the ones seeded here.
  request.Set("SCYear", Value(int64_t{0}));
  M answer = Panel("pnlglobal", request);
  EXPECT_EQ(answer.Get("SummaryBusinessDriver").Len(), 1u);
  ASSERT_EQ(answer.Get("BusinessDriverL1").Len(), 2u);
  EXPECT_EQ(answer.Get("BusinessDriverL1").Items()[0].AsM().GetString("Idx"), "SC1") << "by seq";
  // The seven keys are SummaryBusinessDriver, AllSummaryBusinessDriver, BusinessDriverL1, Project,
  // OwnedInitiative, TaskList and MasterLifeCycle. A key added to or dropped from the answer fails
  // here.
  EXPECT_EQ(answer.Entries().size(), 7u) << toolkit::Jsonify(Value(answer)).substr(0, 300);
}

TEST_F(DashboardPanel, TheKeyMetricRefresh) {
  // The time of day matters: the first cases compare the metric's own update with the row's down
  // to the second.
  const Time updated = Day(kYear, 7, 1, 9, 30, 15);
  struct Case {
    const char* what;
    M metric;                // the stored key metric beside "id"
    std::vector<M> rows;     // its value rows
    double current, vsBudget, ytd;
    bool naActual, naBudget, naBaseline, naTarget;
    int currentYear;
    std::vector<double> history;
  };
  // Starts from the usual global row, moves its update to the time above, and applies the case's
  // changes last so that they win.
  auto row = [&](const Time& period, double actual, const M& changes = M()) {
    M r = ValueRow("BM1", "GLOBAL", "GLOBAL", period, actual);
    r.Set("updateddate", Value(updated));
    return With(r, changes);
  };
  // In the year-to-date case the marker on the metric itself sets both NAActual and NABudget,
  // while the difference is still worked out as 80 - 50 = 30. In the case of four rows February is
  // the latest usable one: March and April are dropped, but January stays in the history with its
  // marker. No rows at all set all four flags, whereas rows of which none is usable leave them
  // false; both give a period in year 1.
  const Case cases[] = {
      {"no rows", M{{"currentvalue", 7.0}, {"currentytdvalue", 7.0}}, {}, 0, 0, 0, true, true, true, true, 1, {}},
      {"own update at the row's second: no current data",
       M{{"updateddate", Value(Time::Unix(updated.UnixSec(), 400000000))}},
       {row(Day(kYear, 1, 1), 80)}, 0, 0, 0, true, true, true, true, 1, {}},
      {"own update a second before the row's: current data", M{{"updateddate", Value(Time::Unix(updated.UnixSec() - 1))}},
       {row(Day(kYear, 1, 1), 80)}, 80, -30, 0, false, false, false, false, kYear, {80}},
      {"a budget marker counts as 0 and not available", M{{"valuetype", 1}},
       {row(Day(kYear, 1, 1), 80, M{{"budget", Value(kMarker)}})}, 80, 80, 0, false, true, false, false, kYear, {80}},
      {"lower is better: budget minus actual", M{{"valuetype", 0}},
       {row(Day(kYear, 1, 1), 80, M{{"budget", Value(100.0)}})}, 80, 20, 0, false, false, false, false, kYear, {80}},
      {"higher is better: actual minus budget", M{{"valuetype", 1}},
       {row(Day(kYear, 1, 1), 80, M{{"budget", Value(100.0)}})}, 80, -20, 0, false, false, false, false, kYear, {80}},
      {"newer unusable rows stay out, older ones enter as stored", M{{"valuetype", 1}},
       {row(Day(kYear, 1, 1), kMarker), row(Day(kYear, 2, 1), 60), row(Day(kYear, 3, 1), 70, M{{"naactual", true}}),
        row(Day(kYear, 4, 1), kMarker)},
       60, 10, 0, false, false, false, false, kYear, {kMarker, 60}},
      {"the metric's own year-to-date marker", M{{"valuetype", 1}, {"currentytdvalue", Value(kMarker)}},
       {row(Day(kYear, 1, 1), 80, M{{"target", Value(kMarker)}})}, 80, 30, 0, true, true, false, true, kYear, {80}},
      {"rows but none usable: the empty row", M{{"valuetype", 1}},
       {row(Day(kYear, 1, 1), 5, M{{"naactual", true}})}, 0, 0, 0, false, false, false, false, 1, {}},
  };
  for (const Case& c : cases) {
    // Empties the tables again, so each case sees one driver and its own rows. Without it the BM1
    // rows of earlier cases would add up.
    SetUp();
    M metric{{"id", "BM1"}};
    // The case's fields join the fixed id, which has to remain BM1 to match the value rows.
    for (const auto& e : c.metric.Entries()) metric.Set(e.key, e.value);
    Driver("BD1", "Business Enablement", {metric});
    for (const M& r : c.rows) Insert("BusinessMetricsData", r);
    M k = FirstMetric(Panel("pnlglobal", AllOn()));
    EXPECT_EQ(D(k.Get("CurrentValue")), c.current) << c.what;
    EXPECT_EQ(D(k.Get("CurrentYTDValueVsBudget")), c.vsBudget) << c.what;
    EXPECT_EQ(D(k.Get("CurrentYTDValue")), c.ytd) << c.what;
    EXPECT_EQ(k.Get("NAActual").Bool(), c.naActual) << c.what;
    EXPECT_EQ(k.Get("NABudget").Bool(), c.naBudget) << c.what;
    EXPECT_EQ(k.Get("NABaseline").Bool(), c.naBaseline) << c.what;
    EXPECT_EQ(k.Get("NATarget").Bool(), c.naTarget) << c.what;
    Time period;
    // The period has to parse as a timestamp even when there is no current row; the zero time then
    // reads as year 1, which is what the cases expect.
    ASSERT_TRUE(Time::ParseRFC3339(k.GetString("CurrentPeriod"), &period)) << c.what << ": " << k.GetString("CurrentPeriod");
    EXPECT_EQ(period.UTC().Year(), c.currentYear) << c.what;
    EXPECT_EQ(History(k), c.history) << c.what;
  }
  // The latest usable row fills the periods' texts, the target, the baseline and the status.
  SetUp();
  Driver("BD1", "Business Enablement", {M{{"id", "BM1"}, {"valuetype", 1}}});
  Insert("BusinessMetricsData", row(Day(kYear, 2, 1), 80, M{{"rag", "amber"}}));
  M k = FirstMetric(Panel("pnlglobal", AllOn()));
  // The current and the target period both come from the one usable row, as the day without a
  // time.
  EXPECT_EQ(k.GetString("CurrentPeriodStr"), "20240201");
  EXPECT_EQ(k.GetString("TargetPeriodStr"), "20240201");
  EXPECT_EQ(k.GetString("Display"), "amber");
  EXPECT_EQ(D(k.Get("TargetValue")), 100);
  EXPECT_EQ(D(k.Get("BaseLineValue")), 10);
  ASSERT_EQ(k.Get("ActualData").Len(), 1u);
  EXPECT_EQ(k.Get("ActualData").Items()[0].AsM().GetString("PeriodStr"), "20240201");
}

TEST_F(DashboardPanel, AFailedValueReadZeroesTheMetricsAndTheRouteGoesOn) {
  // Both metrics hold stored figures other than 0, so the zeros checked below can come only from
  // the failed read. The first also has a file and a status, to show which of the two is wiped.
  Driver("BD1", "Business Enablement",
         {M{{"id", "BM1"}, {"currentvalue", 5.0}, {"targetvalue", 6.0}, {"baselinevalue", 7.0}, {"display", "red"},
            {"MetricFiles", Value(List{Value(M{{"FileName", "f.xlsx"}})})}},
          M{{"id", "BM2"}, {"currentvalue", 5.0}}});
  Insert("BusinessMetricsData", ValueRow("BM1", "GLOBAL", "GLOBAL", Day(kYear, 1, 1), 80));
  Insert("Initiative", Initiative("Still listed"));
  // Fails the first read of the value rows for as long as this object lives. The row with 80 is in
  // the table but cannot be fetched.
  failing_store::FailOperations fail(failing_store::FailNth("READ", "BusinessMetricsData", 1));
  M answer = Panel("pnlglobal", AllOn());
  for (const Value& v : answer.Get("SummaryBusinessDriver").Items()[0].AsM().Get("BusinessMetrics").Items()) {
    const M k = v.AsM();
    EXPECT_EQ(D(k.Get("CurrentValue")), 0) << k.GetString("Id");
    EXPECT_EQ(D(k.Get("TargetValue")), 0);
    EXPECT_EQ(D(k.Get("BaseLineValue")), 0);
    EXPECT_EQ(k.Get("MetricFiles").Len(), 0u);
  }
  EXPECT_EQ(FirstMetric(answer).GetString("Display"), "red") << "nothing else of the metric changes";
  // The initiatives are read separately, and a failure on the metric values does not keep them out
  // of the answer. A failed read of the other collections does end the panel, as
  // FailedReadsEndThePanelAndNoSessionIsRedirected shows.
  EXPECT_EQ(Names(answer), std::vector<std::string>{"Still listed"});
}

TEST_F(DashboardPanel, TheInitiativeFilters) {
  Insert("Initiative", Initiative("plain"));
  // The type has a space here, so this document appears in none of the expected lists. Initiatives
  // are matched on "KeyEnablers", whereas the drivers are matched on "Key Enablers".
  Insert("Initiative", Initiative("spaced type", M{{"InitiativeType", "Key Enablers"}}));
  Insert("Initiative", Initiative("secondary", M{{"BusinessDriverImpact", "Secondary"}}));
  Insert("Initiative", Initiative("other impact", M{{"BusinessDriverImpact", "Tertiary"}}));
  Insert("Initiative", Initiative("empty impact", M{{"BusinessDriverImpact", ""}}));
  M missing = Initiative("missing impact");
  // An absent field and an empty text are kept apart on purpose; both have to count as neither
  // Primary nor Secondary.
  missing.Unset("BusinessDriverImpact");
  Insert("Initiative", missing);
  Insert("Initiative", Initiative("ex false", M{{"EX", false}}));
  Insert("Initiative", Initiative("ex true", M{{"EX", true}}));
  Insert("Initiative", Initiative("oe false", M{{"OE", false}}));
  Insert("Initiative", Initiative("low", M{{"BusinessImpact", "Low"}}));
  Insert("Initiative", Initiative("medium", M{{"BusinessImpact", "Medium"}}));
  Insert("Initiative", Initiative("bank-wide", M{{"type", "BANKWIDE"}}));
  Insert("Initiative", Initiative("asa", M{{"Region", Value(Texts({"ASA"}))}, {"Country", Value(Texts({"SG"}))}}));
  Insert("Initiative", Initiative("global", M{{"IsGlobal", true}, {"Region", Value(List())}}));
  Insert("Initiative", Initiative("driver 7", M{{"BusinessDriverId", "BD7"}, {"DisplayProgress", "green"}}));
  // Fourteen of the fifteen documents, all but the one with the spaced type.
  const std::vector<std::string> everyKeyEnabler = {"asa", "bank-wide", "driver 7", "empty impact", "ex false",
                                                     "ex true", "global", "low", "medium", "missing impact",
                                                     "oe false", "other impact", "plain", "secondary"};
  struct Case {
    const char* what;
    M changes;
    std::vector<std::string> names;
  };
  // Switching a flag off removes documents that carry the matching value and keeps those without
  // the field: with IsExellerator off, "ex false" goes while "plain", which has no EX, stays. Both
  // impact flags off does not empty the list but selects the three documents outside the two
  // impacts. A region of ASA alone leaves out "global"; it enters when GLOBAL is in the list as
  // well.
  const Case cases[] = {
      {"everything on: every key-enabler initiative", M(), everyKeyEnabler},
      {"neither impact: neither Primary nor Secondary, missing included", M{{"Primary", false}, {"Secondary", false}},
       {"empty impact", "missing impact", "other impact"}},
      {"Primary only", M{{"Secondary", false}},
       {"asa", "bank-wide", "driver 7", "ex false", "ex true", "global", "low", "medium", "oe false", "plain"}},
      {"Secondary only", M{{"Primary", false}}, {"secondary"}},
      {"IsExellerator off drops EX false only", M{{"IsExellerator", false}},
       {"asa", "bank-wide", "driver 7", "empty impact", "ex true", "global", "low", "medium", "missing impact",
        "oe false", "other impact", "plain", "secondary"}},
      {"IsOperationalExcellence off drops OE false", M{{"IsOperationalExcellence", false}},
       {"asa", "bank-wide", "driver 7", "empty impact", "ex false", "ex true", "global", "low", "medium",
        "missing impact", "other impact", "plain", "secondary"}},
      {"Low and Medium off", M{{"Low", false}, {"Medium", false}},
       {"asa", "bank-wide", "driver 7", "empty impact", "ex false", "ex true", "global", "missing impact", "oe false",
        "other impact", "plain", "secondary"}},
      {"CBLead off", M{{"CBLead", false}}, {"bank-wide"}},
      {"a region", M{{"Region", Value(Texts({"ASA"}))}}, {"asa"}},
      {"a region list with GLOBAL also admits the global ones", M{{"Region", Value(Texts({"ASA", "GLOBAL"}))}},
       {"asa", "global"}},
      {"a country list, entries that are no text passed over", M{{"Country", Value(List{Value("SG"), Value(int64_t{4})})}},
       {"asa"}},
      {"drivers", M{{"BDFilter", Value(Texts({"BD7"}))}}, {"driver 7"}},
      {"a colour", M{{"DisplayColor", "green"}}, {"driver 7"}},
  };
  // Every case runs as an account with global Read and no session country, so the request's
  // filters are the sole thing that narrows the list.
  for (const Case& c : cases) EXPECT_EQ(Names(Panel("pnlglobal", With(AllOn(), c.changes))), c.names) << c.what;
}

TEST_F(DashboardPanel, TheDateWindow) {
  // Starts before the window and ends after it, so neither of its dates lies inside. It has to be
  // listed because the window falls within its run.
  Insert("Initiative", Initiative("spans the window", M{{"StartDate", Value(Day(2023, 1, 1))}, {"FinishDate", Value(Day(2025, 1, 1))}}));
  Insert("Initiative", Initiative("ends before", M{{"StartDate", Value(Day(2023, 1, 1))}, {"FinishDate", Value(Day(2024, 2, 28))}}));
  Insert("Initiative", Initiative("starts inside", M{{"StartDate", Value(Day(2024, 4, 1))}, {"FinishDate", Value(Day(2025, 6, 1))}}));
  Insert("Initiative", Initiative("finishes inside", M{{"StartDate", Value(Day(2023, 6, 1))}, {"FinishDate", Value(Day(2024, 4, 1))}}));
  Insert("Initiative", Initiative("finishes on the start", M{{"StartDate", Value(Day(2023, 6, 1))}, {"FinishDate", Value(Day(2024, 3, 1))}}));
  Insert("Initiative", Initiative("starts after", M{{"StartDate", Value(Day(2024, 7, 1))}, {"FinishDate", Value(Day(2024, 8, 1))}}));
  struct Case {
    const char* what;
    const char* start;
    const char* end;
    std::vector<std::string> names;
  };
  // The ends are inclusive: the document finishing on 1 March enters a window starting that day,
  // and the one finishing on 1 April passes an end of 1 April. With "soon" as the end, "ends
  // before" gets in although it finished on 28 February, because it started by 1 March and
  // finished after the zero time; "starts inside", from 1 April, drops out.
  const Case cases[] = {
      {"both", "2024-03-01T00:00:00Z", "2024-06-30T00:00:00+00:00",
       {"finishes inside", "finishes on the start", "spans the window", "starts inside"}},
      {"only the start: finishing on or after it", "2024-03-01T00:00:00Z", "",
       {"finishes inside", "finishes on the start", "spans the window", "starts after", "starts inside"}},
      {"only the end: finishing on or before it", "", "2024-04-01T00:00:00Z",
       {"ends before", "finishes inside", "finishes on the start"}},
      {"an unreadable end is the zero time: those starting by the start", "2024-03-01T00:00:00Z", "soon",
       {"ends before", "finishes inside", "finishes on the start", "spans the window"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Names(Panel("pnlglobal", With(AllOn(), M{{"StartDate", c.start}, {"EndDate", c.end}}))), c.names) << c.what;
}

TEST_F(DashboardPanel, AttachmentNamesAndStoredValuesAsTexts) {
  // Three shapes of name: one plus sign, two, and none. The stored names stay whole, and the
  // shortening is seen in the answer.
  M doc = Initiative("files", M{{"Attachments", Value(List{Value(M{{"filename", "a+b.pdf"}}), Value(M{{"filename", "x+y+z"}}),
                                                            Value(M{{"filename", "plain.pdf"}})})}});
  // The hex form is taken before the insert, to compare with the text that the answer gives for
  // the id.
  const std::string id = doc.Get("_id").AsObjectId().Hex();
  Insert("Initiative", doc);
  Insert("MasterLifeCycle", M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "LC2"}, {"Seq", 2}});
  Insert("MasterLifeCycle", M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "LC1"}, {"Seq", 1}});
  M answer = Panel("pnlglobal", AllOn());
  ASSERT_EQ(answer.Get("Project").Len(), 1u);
  const M r = answer.Get("Project").Items()[0].AsM();
  std::vector<std::string> names;
  for (const Value& a : r.Get("Attachments").Items()) names.push_back(a.AsM().GetString("filename"));
  // Here the attachments' order is part of the expectation, so the names are not sorted.
  EXPECT_EQ(names, (std::vector<std::string>{"b.pdf", "y", "plain.pdf"}));
  EXPECT_EQ(r.GetString("_id"), id);
  EXPECT_EQ(r.GetString("FinishDate").substr(0, 10), "2024-12-01");
  ASSERT_EQ(answer.Get("MasterLifeCycle").Len(), 2u);
  EXPECT_EQ(answer.Get("MasterLifeCycle").Items()[0].AsM().GetString("Id"), "LC1") << "by Seq";
  EXPECT_EQ(answer.Get("MasterLifeCycle").Items()[0].AsM().GetString("_id").size(), 24u);
}

TEST_F(DashboardPanel, TasksOnlyWithAllThreeFlags) {
  // Belongs to a driver and to region ASA and is expressly not global, so a filter on another
  // region or another driver drops it.
  Insert("Task", M{{"_id", Value(toolkit::ObjectId::New())}, {"name", "enabler task"}, {"tasktype", "KeyEnablers"},
                   {"businessdriverid", "BD1"}, {"IsGlobal", false}, {"Region", Value(Texts({"ASA"}))}});
  Insert("Task", M{{"_id", Value(toolkit::ObjectId::New())}, {"name", "global task"}, {"tasktype", "KeyEnablers"},
                   {"IsGlobal", true}});
  Insert("Task", M{{"_id", Value(toolkit::ObjectId::New())}, {"name", "other task"}, {"tasktype", "Other"}});
  struct Case {
    const char* what;
    M changes;
    std::vector<std::string> tasks;
  };
  // For tasks a region by itself admits the global ones: AME yields "global task" without GLOBAL
  // in the list, unlike the initiatives. The task with the type "Other" is missing even from the
  // case with all flags on.
  const Case cases[] = {
      {"all three", M(), {"enabler task", "global task"}},
      {"Task off", M{{"Task", false}}, {}},
      {"IsOperationalExcellence off", M{{"IsOperationalExcellence", false}}, {}},
      {"IsExellerator off", M{{"IsExellerator", false}}, {}},
      {"a region admits the global task", M{{"Region", Value(Texts({"AME"}))}}, {"global task"}},
      {"drivers", M{{"BDFilter", Value(Texts({"BD1"}))}}, {"enabler task"}},
      {"a colour: stored tasks carry none", M{{"DisplayColor", "green"}}, {}},
  };
  for (const Case& c : cases) {
    M answer = Panel("pnlglobal", With(AllOn(), c.changes));
    // With no tasks to show, the answer still has to hold an empty list and not a null.
    ASSERT_TRUE(answer.Get("TaskList").IsList()) << c.what << ": " << toolkit::Jsonify(answer.Get("TaskList"));
    std::vector<std::string> names;
    for (const Value& t : answer.Get("TaskList").Items()) names.push_back(t.AsM().GetString("Name"));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.tasks) << c.what;
  }
}

TEST_F(DashboardPanel, TheRightsScopeTheInitiativesAndTheOwnedIds) {
  const std::string me = "Pat Owner";
  // The three owner fields are lists, and each of the first three documents names the user in a
  // different one. This one is global with a region but no country, which separates the scope
  // cases below.
  Insert("Initiative", Initiative("managed", M{{"ProjectManager", Value(Texts({"Pat Owner", "Lee"}))}, {"IsGlobal", true},
                                               {"Region", Value(Texts({"ASA"}))}}));
  Insert("Initiative", Initiative("executed in SG", M{{"AccountableExecutive", Value(Texts({"Pat Owner"}))},
                                                      {"IsGlobal", true}, {"Country", Value(Texts({"SG"}))}}));
  Insert("Initiative", Initiative("led local", M{{"TechnologyLead", Value(Texts({"Pat Owner"}))}, {"IsGlobal", false}}));
  // The entry contains the user's full name as its beginning. It does not count as owned, so the
  // match is on the whole entry.
  Insert("Initiative", Initiative("named in part", M{{"ProjectManager", Value(Texts({"Pat Owner Jr"}))},
                                                     {"Region", Value(Texts({"AME"}))}}));
  // An empty region list has to count as no region, which is why this document is missing for the
  // account with Region Read.
  Insert("Initiative", Initiative("nobody's", M{{"Region", Value(List())}}));
  Driver("BD1", "Business Enablement", {});
  Insert("MasterLifeCycle", M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "LC1"}, {"Seq", 1}});
  Insert("Task", M{{"_id", Value(toolkit::ObjectId::New())}, {"name", "task"}, {"tasktype", "KeyEnablers"}});

  // The two lists differ in shape: OwnedInitiative holds bare id texts, Project holds documents
  // with an "_id". Both become sets, so order plays no part in the comparison.
  auto ids = [](const M& answer, bool owned) {
    std::set<std::string> out;
    if (owned) {
      for (const Value& v : answer.Get("OwnedInitiative").Items()) out.insert(v.Str());
    } else {
      for (const Value& v : answer.Get("Project").Items()) out.insert(v.AsM().GetString("_id"));
    }
    return out;
  };
  struct Case {
    const char* what;
    const char* login;
    const char* country;
    std::vector<std::string> names;
    bool ownedAreListed;          // "OwnedInitiative" holds exactly the ids of "Project"
    std::vector<std::string> owned;  // otherwise the names of the owned ones
  };
  // With SG in the session, Owned admits "led local" because it is not global, and leaves out
  // "managed", which is global and does not list SG. Read with the same country does the reverse:
  // "managed" enters as global, "led local" does not. An account with neither right gets empty
  // lists, with or without a country.
  const Case cases[] = {
      {"Owned only: the initiatives naming the user", "pnlowned", "", {"executed in SG", "led local", "managed"}, true, {}},
      {"Read without Owned: every listed id", "pnlglobal", "",
       {"executed in SG", "led local", "managed", "named in part", "nobody's"}, true, {}},
      {"Read and Owned: the owned ones among them", "pnlreadown", "",
       {"executed in SG", "led local", "managed", "named in part", "nobody's"}, false,
       {"executed in SG", "led local", "managed"}},
      {"Region Read only: a non-empty region", "pnlregion", "", {"managed", "named in part"}, true, {}},
      {"neither Read nor Owned", "pnlnone", "", {}, true, {}},
      {"neither Read nor Owned, with a country", "pnlnone", "SG", {}, true, {}},
      {"Owned only with a country: naming the user and listing it or not global", "pnlowned", "SG",
       {"executed in SG", "led local"}, true, {}},
      {"Read with a country: listing it or global", "pnlglobal", "SG", {"executed in SG", "managed"}, true, {}},
  };
  for (const Case& c : cases) {
    // The full name is set for every account, also those without Owned, so it is the right and not
    // the name in the session that decides.
    M answer = Panel(c.login, AllOn(), c.country, me);
    EXPECT_EQ(Names(answer), c.names) << c.what;
    ASSERT_TRUE(answer.Get("OwnedInitiative").IsList()) << c.what;
    if (c.ownedAreListed) {
      EXPECT_EQ(ids(answer, true), ids(answer, false)) << c.what;
    } else {
      // The ids are generated, so the expected owned ones are looked up by name in the Project
      // list of the same answer.
      std::set<std::string> expected;
      for (const Value& v : answer.Get("Project").Items())
        if (std::find(c.owned.begin(), c.owned.end(), v.AsM().GetString("ProjectName")) != c.owned.end())
          expected.insert(v.AsM().GetString("_id"));
      EXPECT_EQ(ids(answer, true), expected) << c.what;
    }
    for (const Value& v : answer.Get("OwnedInitiative").Items()) EXPECT_EQ(v.Str().size(), 24u) << c.what;
    // The rights on initiatives do not reach the drivers, the life cycle or the tasks: even the
    // account that sees no initiative gets them.
    EXPECT_EQ(answer.Get("SummaryBusinessDriver").Len(), 1u) << c.what << ": the drivers as usual";
    EXPECT_EQ(answer.Get("MasterLifeCycle").Len(), 1u) << c.what;
    EXPECT_EQ(answer.Get("TaskList").Len(), 1u) << c.what;
  }
}

TEST_F(DashboardPanel, FailedReadsEndThePanelAndNoSessionIsRedirected) {
  Insert("Initiative", Initiative("one", M{{"ProjectManager", Value(Texts({"Pat"}))}}));
  Insert("MasterLifeCycle", M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "LC1"}});
  const std::string drivers = webcb::controllers::SCTableName(kYear, "SummaryBusinessDriver");
  const std::string categories = webcb::controllers::SCTableName(kYear, "BusinessDriverL1");
  struct Case {
    std::string table;
    int nth;
  };
  // The number says which read of that table fails. The driver and initiative tables are each
  // listed twice, since the request reads them more than once and either failure has to end the
  // panel.
  const Case cases[] = {{"MasterLifeCycle", 1}, {drivers, 1}, {"Initiative", 1}, {"Initiative", 2},
                        {"Task", 1},            {drivers, 2}, {categories, 1}};
  for (const Case& c : cases) {
    const std::string what = c.table + " #" + std::to_string(c.nth);
    // The account with both Read and Owned is used, with a full name that matches the stored
    // initiative.
    Browser b = Login("pnlreadown");
    SetSession(b, "fullname", "Pat");
    // Set after the login and dropped at the end of the iteration, so one injected failure cannot
    // spill into the next case.
    failing_store::FailOperations fail(failing_store::FailNth("READ", c.table, c.nth));
    Answer a = Post(b, "/web-cb/dashboard/getpaneldata", toolkit::Jsonify(Value(AllOn())));
    ASSERT_TRUE(a.json.IsMap()) << what << ": " << a.body.substr(0, 300);
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << what << ": " << a.body.substr(0, 300);
    EXPECT_EQ(a.json.AsM().GetString("Message"), "injected failure") << what;
    // A failure late in the work must not leave a half-filled panel behind: the initiatives are
    // absent even when they had been read.
    EXPECT_EQ(a.json.AsM().Find("Project"), nullptr) << what;
  }
  {
    // Rights that cannot be read answer the failure the search gives, never a panel without initiatives.
    Browser b = Login("pnlglobal");
    // Every read of the rights fails here, not just one. The answer then has its own message in
    // place of the store's "injected failure".
    failing_store::FailOperations fail(failing_store::FailEvery("READ", "acl_accessibility"));
    Answer a = Post(b, "/web-cb/dashboard/getpaneldata", toolkit::Jsonify(Value(AllOn())));
    ASSERT_TRUE(a.json.IsMap()) << a.body.substr(0, 300);
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body.substr(0, 300);
    EXPECT_EQ(a.json.AsM().GetString("Message"), "The rights on initiatives could not be read");
    EXPECT_EQ(a.json.AsM().Find("Project"), nullptr);
  }
  Browser b = Login("pnlglobal");
  // A text cannot be decoded into the numeric year, so the request is refused as an error and not
  // treated as a year of 0.
  Answer bad = Post(b, "/web-cb/dashboard/getpaneldata", "{\"SCYear\": \"this year\"}");
  ASSERT_TRUE(bad.json.IsMap()) << bad.body;
  EXPECT_TRUE(bad.json.AsM().Get("IsError").Bool()) << bad.body;
  // A session holding none of web-cb's roles reads none of its data.
  Driver("BD1", "Business Enablement", {M{{"id", "BM1"}}});
  Browser other = Login("pnlother");
  for (const char* route : {"/web-cb/dashboard/getpaneldata", "/web-cb/dashboard/countheader"}) {
    Answer denied = Post(other, route, toolkit::Jsonify(Value(AllOn())));
    ASSERT_TRUE(denied.json.IsMap()) << route << ": " << denied.body;
    EXPECT_EQ(denied.json.AsM().GetString("Message"), "Access denied") << route;
    // A driver BD1 was stored just before, so this would catch data leaking out next to the
    // refusal.
    EXPECT_EQ(denied.body.find("BD1"), std::string::npos) << route;
  }
  Browser anonymous;
  for (const char* route : {"/web-cb/dashboard/getpaneldata", "/web-cb/dashboard/countheader"}) {
    // A browser that never logged in is redirected, whereas the logged-in account without a web-cb
    // role above gets an answer with a message.
    Answer refused = Post(anonymous, route, toolkit::Jsonify(Value(AllOn())));
    EXPECT_EQ(refused.status, 307) << route;
    EXPECT_EQ(refused.body.find("\"Project\""), std::string::npos) << route;
  }
}

// ---- the header counts ----

class DashboardHeader : public DashboardPanel {
 protected:
  // Posts as the account with global Read and checks the message in passing. Cases that expect a
  // failure pass its text; Data is then no map, or an empty one, and the result is an empty map in
  // either case.
  M Counts(const M& request, const std::string& expectMessage = "Total Header") {
    Browser b = Login("pnlglobal");
    Answer a = Post(b, "/web-cb/dashboard/countheader", toolkit::Jsonify(Value(request)));
    EXPECT_EQ(a.status, 200) << a.body;
    if (!a.json.IsMap()) {
      ADD_FAILURE() << a.body;
      return M();
    }
    EXPECT_EQ(a.json.AsM().GetString("Message"), expectMessage) << a.body;
    return a.json.AsM().Get("Data").IsMap() ? a.json.AsM().Get("Data").AsM() : M();
  }
  static std::vector<int64_t> Six(const M& data) {
    std::vector<int64_t> out;
    // The keys end in one or two spaces, and the lookup needs them exactly so. Their order here is
    // the order of the six numbers in the expected lists.
    for (const char* key : {"NumberofCBled ", "NumberofBankwide ", "NumberofHigh ", "NumberofMedium  ",
                            "NumberofRemaining  ", "NumberofYTDComplate  "}) {
      const Value* v = data.Find(key);
      // A missing key becomes -1, so it cannot pass for a count of 0.
      out.push_back(v ? toolkit::ToInt(*v, "RoundAuto") : -1);
    }
    return out;
  }
  // Just the four flags that govern a count of their own. The last two of the six counts have no
  // flag and stay filled when these are off.
  static M Flags(bool on) {
    return M{{"Medium", on}, {"High", on}, {"CBLead", on}, {"BankWide", on}};
  }
  // Stores only the fields the counts look at; no start date or initiative type is needed for a
  // document to be counted.
  static void Doc(const std::string& type, const std::string& impact, const Time& finish, const M& more = M()) {
    M doc{{"_id", Value(toolkit::ObjectId::New())}, {"type", type}, {"BusinessImpact", impact}, {"FinishDate", Value(finish)}};
    for (const auto& e : more.Entries()) doc.Set(e.key, e.value);
    Insert("Initiative", doc);
  }
};

TEST_F(DashboardHeader, TheSixCounts) {
  now_ = Day(kYear, 6, 15, 12);
  // The six documents are picked so that every boundary has one beside it. Without dates the led
  // ones are the first, second and sixth, which makes 3; the fifth is spelled "cbled" and does not
  // match.
  Doc("CBLED", "High", Day(kYear, 3, 1));                      // finished this year
  Doc("CBLED", "Medium", Day(kYear, 9, 1), M{{"Region", Value(Texts({"ASA"}))}});  // remaining
  Doc("BANKWIDE", "High", Day(kYear - 1, 12, 1));              // last year
  Doc("BANKWIDE", "Low", Day(kYear, 12, 31, 6));               // after the start of 31 December
  Doc("cbled", "Medium", Day(kYear, 12, 30), M{{"IsGlobal", true}});  // remaining, not led by commercial banking
  Doc("CBLED", "High", Day(kYear + 1, 1, 5), M{{"Country", Value(Texts({"SG"}))}});
  struct Case {
    const char* what;
    M request;
    std::vector<int64_t> counts;
  };
  // In the window from 1 March to 30 December the first, second and fifth documents finish, giving
  // 2 led, 0 bank-wide, 1 high, 2 medium, and 3 for both last counts. Without a window those two
  // are split at the clock: September and 30 December remain, March is finished. The date without
  // a time cannot be read and becomes the zero time, so all six fall inside and both last counts
  // are 6.
  const Case cases[] = {
      {"no dates: this year's remaining and finished", Flags(true), {3, 2, 3, 2, 2, 1}},
      {"one date alone is no window", With(Flags(true), M{{"FromDate", "2024-01-01T00:00:00Z"}}), {3, 2, 3, 2, 2, 1}},
      {"an empty end is no window", With(Flags(true), M{{"FromDate", "2024-01-01T00:00:00Z"}, {"ToDate", ""}}),
       {3, 2, 3, 2, 2, 1}},
      {"a window: both last counts are those finishing in it",
       With(Flags(true), M{{"FromDate", "2024-03-01T00:00:00Z"}, {"ToDate", "2024-12-30T00:00:00+00:00"}}),
       {2, 0, 1, 2, 3, 3}},
      {"flags off answer 0", Flags(false), {0, 0, 0, 0, 2, 1}},
      {"a region narrows every count", With(Flags(true), M{{"Region", Value(Texts({"ASA"}))}}), {1, 0, 0, 1, 1, 0}},
      {"a region list with GLOBAL admits the global ones", With(Flags(true), M{{"Region", Value(Texts({"ASA", "GLOBAL"}))}}),
       {1, 0, 0, 2, 2, 0}},
      {"a country", With(Flags(true), M{{"Country", Value(List{Value("SG"), Value(true)})}}), {1, 0, 1, 0, 0, 0}},
      {"an unreadable date is the zero time", With(Flags(true), M{{"FromDate", "2024-01-01"}, {"ToDate", "2025-12-31T00:00:00Z"}}),
       {3, 2, 3, 2, 6, 6}},
  };
  for (const Case& c : cases) EXPECT_EQ(Six(Counts(c.request)), c.counts) << c.what;
}

TEST_F(DashboardHeader, TheCurrentYearBoundsFollowTheClock) {
  Doc("CBLED", "High", Day(2031, 2, 1));
  Doc("CBLED", "High", Day(2031, 11, 1));
  now_ = Day(2031, 5, 1);
  // With the clock on 1 May, November remains and February is finished. In the following January
  // both fall outside the current year and the last two counts drop to 0, while the first four
  // stay the same because they do not depend on the clock.
  EXPECT_EQ(Six(Counts(Flags(true))), (std::vector<int64_t>{2, 0, 2, 0, 1, 1}));
  now_ = Day(2032, 1, 2);
  EXPECT_EQ(Six(Counts(Flags(true))), (std::vector<int64_t>{2, 0, 2, 0, 0, 0}));
}

TEST_F(DashboardHeader, AnEmptyCollectionAndAStoreWithoutACursor) {
  EXPECT_EQ(Six(Counts(Flags(true))), (std::vector<int64_t>{0, 0, 0, 0, 0, 0}));
  Doc("CBLED", "High", Day(kYear, 3, 1));
  {
    // Lets the first two reads of the initiatives pass and gives the third no cursor, so the
    // counting breaks off midway. No partial counts may come back.
    failing_store::NoCursorReads none(failing_store::FailNth("READ", "Initiative", 3));
    EXPECT_EQ(Counts(Flags(true), "Cursor Not initialized..").Entries().size(), 0u);
  }
  {
    // A read that fails outright gives the same message and empty data as one without a cursor.
    failing_store::FailOperations fail(failing_store::FailNth("READ", "Initiative", 1));
    EXPECT_EQ(Counts(Flags(true), "Cursor Not initialized..").Entries().size(), 0u);
  }
  Browser b = Login("pnlglobal");
  // Valid JSON, but an array where the request has to be an object.
  Answer bad = Post(b, "/web-cb/dashboard/countheader", "[1, 2]");
  ASSERT_TRUE(bad.json.IsMap()) << bad.body;
  EXPECT_TRUE(bad.json.AsM().Get("IsError").Bool());
}

// ---- the rules beside the store ----

TEST(PanelRules, AttachmentNamesAndStamps) {
  using webcb::controllers::panel::ShortAttachmentName;
  using webcb::controllers::panel::Stamp;
  EXPECT_EQ(ShortAttachmentName("a+b.pdf"), "b.pdf");
  // The name is what stands between the first and the second plus sign, not everything after the
  // first.
  EXPECT_EQ(ShortAttachmentName("x+y+z"), "y");
  EXPECT_EQ(ShortAttachmentName("plain.pdf"), "plain.pdf");
  // Nothing follows the plus sign, so the result is empty and not the original text.
  EXPECT_EQ(ShortAttachmentName("+"), "");
  // The zero time is 1 January of year 1 at midnight: year 1, then 0101, then 000000. The year is
  // not padded, so the number has eleven digits.
  EXPECT_EQ(Stamp(Time()), 10101000000);
  EXPECT_EQ(Stamp(Day(2024, 3, 5, 7, 8, 9)), 20240305070809);
  // 09:08:09 at two hours ahead of UTC is 07:08:09 in UTC, so this stamp equals the one before.
  // Stamps of the same instant therefore compare equal whatever zone the time was given in.
  EXPECT_EQ(Stamp(Time::Date(2024, 3, 5, 9, 8, 9, 0, 2 * 3600, "EET")), 20240305070809) << "in UTC";
}

}  // namespace panel_cases
}  // namespace webcb_controllers_test
