// The dashboard's curtain chart over HTTP: the year's key metrics with their whole-bank figures and
// series (driver order, the row choice, the freshness rule, the budget difference, the not-available
// markers), the filtered initiatives of the chart's own filter (origin, owners, search), the owned ids,
// bad input and failing reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "dalven/query.h"
#include "dashboard_support.h"
#include "failing_store/failing_store.h"
#include "toolkit/convert.h"
#include "toolkit/json.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace duvev_dashboard_test {
namespace {

using duvev_controllers_test::Answer;
using toolkit::List;
using toolkit::M;
using toolkit::Time;
using toolkit::Value;

const std::string kCurtainApp = "5a1b0000000000000000a9f1";
const std::string kCurtainInitiatives = "tb_" + kCurtainApp + "_Initiative";
const std::string kCurtainRows = "tb_" + kCurtainApp + "_BusinessMetricsData";
const std::string kCurtainPeriods = "tb_" + kCurtainApp + "_ScorecardPeriod";
const std::string kCurtainDrivers = "tb_" + kCurtainApp + "_2030_BusinessDriverL1";
constexpr double kMarker = 130895111188.0;

class CurtainChartTest : public DashboardTest {
 protected:
  static void Insert(const std::string& table, const M& doc) {
    auto q = app_->NewQuery()->From(table)->Insert();
    auto err = q->Exec(M{{"data", Value(doc)}});
    q->Close();
    ASSERT_FALSE(err) << err.Text();
  }
  // A stored key metric (the keys as the driver record stores them).
  static Value Metric(const std::string& id, M extra = M()) {
    M m{{"id", id}, {"DataPoint", id + " heading"}, {"DecimalFormat", ""}, {"MetricType", "NUMERIC"},
        {"bdid", "D-" + id}, {"valuetype", 1}, {"display", "stale"}, {"description", "about " + id}};
    for (const auto& e : extra.Entries()) m.Set(e.key, e.value);
    return Value(m);
  }
  // A whole-bank value row of the month (GLOBAL unless `extra` says otherwise).
  static void Row(const std::string& bmid, const Time& period, double actual, M extra = M()) {
    M r{{"_id", Value(toolkit::ObjectId::New())}, {"bmid", bmid}, {"period", Value(period)}, {"year", 2030},
        {"country", "GLOBAL"}, {"majorregion", "GLOBAL"}, {"actualytd", actual}, {"actualytdstr", "ytd"},
        {"budget", 100.0}, {"target", 150.0}, {"targetstr", "t"}, {"baseline", 70.0}, {"baselinestr", "b"},
        {"rag", "green"}, {"naactual", false}, {"nabudget", false}, {"nabaseline", false}, {"natarget", false}};
    for (const auto& e : extra.Entries()) r.Set(e.key, e.value);
    Insert(kCurtainRows, r);
  }
  static void Initiative(M doc) {
    doc.Set("_id", Value(toolkit::ObjectId::New()));
    doc.Set("InitiativeType", "KeyEnablers");
    for (int t = 1; t <= 10; ++t) doc.Set("Tag" + std::to_string(t), false);
    Insert(kCurtainInitiatives, doc);
  }
  static Time March() { return Time::Date(2030, 3, 1); }

  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    static bool seeded = false;
    if (seeded) return;
    seeded = true;
    AddApplication(kCurtainApp, "Curtained");
    const Time older = Time::Date(2030, 3, 10, 8, 0, 0), newer = Time::Date(2030, 3, 20, 8, 0, 0);
    // Driver of seq 2 stored first; the driver of seq 1 comes first in the chart.
    Insert(kCurtainDrivers,
           M{{"_id", 1}, {"idx", "C1"}, {"name", "Growth"}, {"seq", 2},
             {"businessmetric", Value(List{Metric("BM5"), Metric("BM6"), Metric("BM7", M{{"updateddate", Value(older)}}),
                                           Metric("BM8", M{{"updateddate", Value(newer)}}), Metric("BM9"),
                                           Metric("BM10"), Metric("BM11")})}});
    Insert(kCurtainDrivers,
           M{{"_id", 2}, {"idx", "C2"}, {"name", "Lean"}, {"seq", 1},
             {"businessmetric",
              Value(List{Metric("BM1"), Metric("BM2", M{{"MetricType", "ABC"}}),
                         Metric("BM4", M{{"valuetype", 0}, {"DecimalFormat", "0.00"}})})}});
    // Periods: BM1 and BM4 in March with a series; the rest without a record (1 January).
    Insert(kCurtainPeriods,
           M{{"_id", "2030|GLOBAL|BM1"}, {"year", 2030}, {"country", "GLOBAL"}, {"bmid", "BM1"}, {"period", Value(March())},
             {"actual_data", Value(List{Value(M{{"period", Value(Time::Date(2030, 1, 1))}, {"periodstr", "Jan"}, {"value", "12.5"}}),
                                        Value(M{{"period", Value(Time::Date(2030, 2, 1))}, {"periodstr", "Feb"}, {"value", "n/a"}}),
                                        Value(M{{"period", Value(March())}, {"periodstr", "Mar"}, {"value", 7}})})}});
    Insert(kCurtainPeriods, M{{"_id", "2030|GLOBAL|BM4"}, {"year", 2030}, {"country", "GLOBAL"}, {"bmid", "BM4"},
                              {"period", Value(March())}, {"actual_data", Value(List())}});
    // A period of another country and of another year: never used.
    Insert(kCurtainPeriods, M{{"_id", "2030|ASA|BM5"}, {"year", 2030}, {"country", "ASA"}, {"bmid", "BM5"},
                              {"period", Value(March())}});
    Insert(kCurtainPeriods, M{{"_id", "2029|GLOBAL|BM5"}, {"year", 2029}, {"country", "GLOBAL"}, {"bmid", "BM5"},
                              {"period", Value(March())}});

    Row("BM1", March(), 80);
    Row("BM1", Time::Date(2030, 2, 1), 55);                    // another month
    Row("BM1", March(), 99, M{{"country", "ASA"}});            // another country
    Row("BM1", March(), kMarker);                              // no actual: not read
    Row("BM2", Time::Date(2030, 1, 1), 1);
    Row("BM4", March(), 80);
    Row("BM5", Time::Date(2030, 1, 1), 5, M{{"budget", kMarker}, {"target", kMarker}});
    Row("BM5", March(), 6);                                    // not the period of BM5
    Row("BM7", Time::Date(2030, 1, 1), 70, M{{"updateddate", Value(newer)}});
    Row("BM8", Time::Date(2030, 1, 1), 71, M{{"updateddate", Value(older)}});
    Row("BM9", Time::Date(2030, 1, 1), 1);
    Row("BM9", Time::Date(2030, 1, 1), 2, M{{"naactual", true}});
    Row("BM10", Time::Date(2030, 1, 1), 1, M{{"naactual", true}});
    Row("BM10", Time::Date(2030, 1, 1), 2, M{{"naactual", true}});
    Row("BM11", Time::Date(2030, 1, 1), 1);
    Row("BM11", Time::Date(2030, 1, 1), 2);

    Initiative(M{{"InitiativeID", "N1"}, {"ProjectName", "Zeta plan"}, {"BusinessImpact", "High"}, {"BusinessDriverId", "D-BM1"}, {"SCCategory", "C2"},
                 {"BusinessDriverImpact", "Primary"}, {"ProjectManager", "Olga Owner"}, {"SearchIndex", "zeta plan"},
                 {"Description", "not selected"}});
    Initiative(M{{"InitiativeID", "N2"}, {"ProjectName", "Alpha plan"}, {"created_by", "GENERATEEXCEL"},
                 {"ProjectManagerID", Value(List{Value("CURTAINOLGA")})}, {"SearchIndex", "alpha plan"}});
    Initiative(M{{"InitiativeID", "N3"}, {"ProjectName", "Mid plan"}, {"created_by", "someone"},
                 {"Milestones", Value(List{Value(M{{"Owner", "olga OWNER jr"}})})}, {"SearchIndex", "mid plan"}});
    // Matches the user only by its investment id, and the search only there.
    Initiative(M{{"InitiativeID", "N4"}, {"ProjectName", "Invested"}, {"InvestmentId", "curtainolga"}, {"SearchIndex", "invested"}});

    const std::string access = "SS_APP_" + kCurtainApp + "_INITIATIVE";
    const std::string reader = "SS_APP_" + kCurtainApp + "_READER", owner = "SS_APP_" + kCurtainApp + "_OWNER",
                      both = "SS_APP_" + kCurtainApp + "_BOTH";
    AddRole(reader, kCurtainApp, {});
    AddRights(reader, access, false, true);
    auto rights = [&](const std::string& role, bool read) {
      M scope{{"create", false}, {"read", read}, {"update", false}, {"delete", false}, {"owned", true}};
      M none{{"create", false}, {"read", false}, {"update", false}, {"delete", false}, {"owned", false}};
      InsertAcl("acl_accessibility", M{{"_id", role + "#" + access}, {"roleid", role}, {"accessid", access},
                                       {"parentid", ""}, {"islandingpage", false}, {"index", int64_t{0}},
                                       {"global", Value(none)}, {"region", Value(scope)}, {"country", Value(none)}});
    };
    AddRole(owner, kCurtainApp, {});
    rights(owner, false);
    AddRole(both, kCurtainApp, {});
    rights(both, true);
    AddAccount("curtainreader", {reader});
    AddAccount("curtainolga", {owner});
    AddAccount("curtainboth", {both});
  }

  static M Open(M extra = M()) {
    M body{{"Key", KeyOf(kCurtainApp, "overview")}, {"SCYear", 2030}, {"YtdComplete", true}, {"Remaining", true}};
    for (int t = 1; t <= 10; ++t) body.Set("Tag" + std::to_string(t), true);
    for (const auto& e : extra.Entries()) body.Set(e.key, e.value);
    return body;
  }
  static Answer Chart(Browser& b, const M& body) {
    return Post(b, "/duv-ev/dashboard/getcurtainchartdata", toolkit::Jsonify(Value(body)));
  }
  static std::map<std::string, M> Metrics(const Answer& a) {
    std::map<std::string, M> out;
    for (const auto& m : a.json.AsM().Get("BMList").Items()) out[m.AsM().GetString("Id")] = m.AsM();
    return out;
  }
  static std::vector<std::string> MetricIds(const Answer& a) {
    std::vector<std::string> ids;
    for (const auto& m : a.json.AsM().Get("BMList").Items()) ids.push_back(m.AsM().GetString("Id"));
    return ids;
  }
  static std::vector<std::string> Names(const Answer& a) {
    std::vector<std::string> names;
    for (const auto& i : a.json.AsM().Get("InitiativeList").Items()) names.push_back(i.AsM().GetString("ProjectName"));
    return names;
  }
  static std::string Json(const Value& v) { return toolkit::Jsonify(v); }
  static double Num(const M& m, const std::string& key) { return toolkit::ToFloat64(m.Get(key)); }
  // The four not-available flags as "TTTT" (baseline, actual, target, budget).
  static std::string Flags(const M& m) {
    std::string s;
    for (const char* k : {"NABaseline", "NAActual", "NATarget", "NABudget"}) s += m.Get(k).Bool() ? "T" : "F";
    return s;
  }
};

TEST_F(CurtainChartTest, KeyMetricsWithTheirWholeBankFigures) {
  Browser b = Login("curtainreader");
  Answer a = Chart(b, Open());
  ASSERT_EQ(a.status, 200) << a.body;
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  std::vector<std::string> keys;
  for (const auto& e : a.json.AsM().Entries()) keys.push_back(e.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"BMList", "InitiativeList", "OwnedInitiative"}));
  // The driver of seq 1 first, each driver's metrics in stored order; "ABC" left out.
  EXPECT_EQ(MetricIds(a), (std::vector<std::string>{"BM1", "BM4", "BM5", "BM6", "BM7", "BM8", "BM9", "BM10", "BM11"}));
  std::map<std::string, M> m = Metrics(a);

  // BM1: its March row (not February's, not another country's), the series as numbers.
  EXPECT_EQ(m["BM1"].GetString("DecimalFormat"), "0");
  EXPECT_EQ(m["BM4"].GetString("DecimalFormat"), "0.00");
  EXPECT_EQ(Num(m["BM1"], "CurrentYTDValue"), 80);
  EXPECT_EQ(Num(m["BM1"], "CurrentValue"), 80);
  EXPECT_EQ(m["BM1"].GetString("CurrentYTDValueStr"), "ytd");
  EXPECT_EQ(Num(m["BM1"], "TargetValue"), 150);
  EXPECT_EQ(Num(m["BM1"], "BaseLineValue"), 70);
  EXPECT_EQ(m["BM1"].GetString("Display"), "green");
  EXPECT_EQ(m["BM1"].GetString("DataPoint"), "BM1 heading");  // stored fields stay
  EXPECT_EQ(m["BM1"].GetString("BDId"), "D-BM1");
  EXPECT_EQ(Flags(m["BM1"]), "FFFF");
  EXPECT_EQ(m["BM1"].GetString("CurrentPeriodStr").size(), 8u);
  std::vector<double> series;
  std::vector<std::string> labels;
  for (const auto& p : m["BM1"].Get("ActualData").Items()) {
    series.push_back(toolkit::ToFloat64(p.AsM().Get("Value")));
    labels.push_back(p.AsM().GetString("PeriodStr"));
  }
  EXPECT_EQ(series, (std::vector<double>{12.5, 0, 7}));
  EXPECT_EQ(labels, (std::vector<std::string>{"Jan", "Feb", "Mar"}));
  // The budget difference by ValueType: 80 against 100.
  EXPECT_EQ(Num(m["BM1"], "CurrentYTDValueVsBudget"), -20);
  EXPECT_EQ(Num(m["BM4"], "CurrentYTDValueVsBudget"), 20);
  EXPECT_EQ(Json(m["BM4"].Get("ActualData")), "[]");  // a record with an empty series

  // BM5: no period record: its 1 January row, one empty point; the budget marker: NABudget, budget 0.
  ASSERT_EQ(m["BM5"].Get("ActualData").Len(), 1u);
  M empty = m["BM5"].Get("ActualData").Items()[0].AsM();
  EXPECT_EQ(empty.GetString("PeriodStr"), "");
  EXPECT_EQ(toolkit::ToFloat64(empty.Get("Value")), 0);
  EXPECT_EQ(empty.GetString("Flag"), "");
  EXPECT_EQ(Num(m["BM5"], "CurrentYTDValue"), 5);
  EXPECT_EQ(Num(m["BM5"], "CurrentYTDValueVsBudget"), 5);
  EXPECT_EQ(Num(m["BM5"], "TargetValue"), 0);
  EXPECT_EQ(Flags(m["BM5"]), "FFTT");

  // Not available: no row; a metric updated after its row.
  for (const char* id : {"BM6", "BM8"}) {
    EXPECT_EQ(Flags(m[id]), "TTTT") << id;
    EXPECT_EQ(Num(m[id], "CurrentYTDValue"), 0) << id;
    EXPECT_EQ(Num(m[id], "CurrentYTDValueVsBudget"), 0) << id;
    EXPECT_EQ(m[id].GetString("CurrentValueStr"), "") << id;
    EXPECT_EQ(m[id].GetString("Display"), "") << id;
    EXPECT_EQ(Json(m[id].Get("CurrentPeriod")), Json(Value(Time()))) << id;
  }
  // A row updated after its metric is taken.
  EXPECT_EQ(Num(m["BM7"], "CurrentYTDValue"), 70);
  EXPECT_EQ(Flags(m["BM7"]), "FFFF");

  // The row choice: the last qualifying row; else the first row.
  EXPECT_EQ(Num(m["BM9"], "CurrentYTDValue"), 1);   // the second has no actual
  EXPECT_EQ(Num(m["BM10"], "CurrentYTDValue"), 1);  // neither has one: the first
  EXPECT_EQ(Flags(m["BM10"]), "FTFT");
  EXPECT_EQ(Num(m["BM11"], "CurrentYTDValue"), 2);  // both qualify: the second

  // Another region or country changes no figure.
  Answer elsewhere = Chart(b, Open(M{{"SCRegion", "ASA"}, {"SCCountry", "Singapore"}}));
  EXPECT_EQ(Json(elsewhere.json.AsM().Get("BMList")), Json(a.json.AsM().Get("BMList")));

  // A year without drivers: no metrics, the initiatives as usual.
  Answer none = Chart(b, Open(M{{"SCYear", 2031}}));
  EXPECT_NE(none.body.find("\"BMList\":[]"), std::string::npos) << none.body;
  EXPECT_EQ(Names(none).size(), 4u);
}

TEST_F(CurtainChartTest, InitiativesOfTheChartsFilter) {
  Browser b = Login("curtainreader");
  Answer a = Chart(b, Open());
  // By project name, with the chart's keys only.
  EXPECT_EQ(Names(a), (std::vector<std::string>{"Alpha plan", "Invested", "Mid plan", "Zeta plan"}));
  M zeta = a.json.AsM().Get("InitiativeList").Items()[3].AsM();
  EXPECT_EQ(zeta.GetString("BusinessDriverId"), "D-BM1");
  EXPECT_EQ(zeta.GetString("SCCategory"), "C2");
  EXPECT_EQ(zeta.GetString("BusinessDriverImpact"), "Primary");
  EXPECT_EQ(zeta.GetString("Description"), "");       // not read
  EXPECT_EQ(zeta.GetString("ProjectManager"), "");    // not read
  EXPECT_EQ(zeta.GetString("Id").size(), 24u);
  // No owned right: every initiative of the filter is in the owned list, in database order.
  std::map<std::string, std::string> idOf;
  for (const auto& i : a.json.AsM().Get("InitiativeList").Items()) idOf[i.AsM().GetString("InitiativeID")] = i.AsM().GetString("Id");
  std::vector<std::string> owned;
  for (const auto& id : a.json.AsM().Get("OwnedInitiative").Items()) owned.push_back(id.Str());
  EXPECT_EQ(owned, (std::vector<std::string>{idOf["N1"], idOf["N2"], idOf["N3"], idOf["N4"]}));
  // With a business impact left out, the owned list keeps the initiatives the impact rule leaves out.
  Answer impact = Chart(b, Open(M{{"Impact", Value(M{{"High", false}})}}));
  EXPECT_EQ(Names(impact), (std::vector<std::string>{"Alpha plan", "Invested", "Mid plan"})) << impact.body;
  EXPECT_EQ(impact.json.AsM().Get("OwnedInitiative").Len(), 4u);

  // The origin.
  struct Case {
    std::string founded;
    std::vector<std::string> names;
  };
  for (const Case& c : std::vector<Case>{{"GENERATE", {"Invested", "Mid plan", "Zeta plan"}},
                                         {"X", {"Alpha plan"}},
                                         {"", {"Alpha plan", "Invested", "Mid plan", "Zeta plan"}}})
    EXPECT_EQ(Names(Chart(b, Open(M{{"Founded", c.founded}}))), c.names) << c.founded;

  // The search: search index, initiative id, milestone owner; not the investment id.
  for (const Case& c : std::vector<Case>{{"MID", {"Mid plan"}}, {"n2", {"Alpha plan"}}, {"owner jr", {"Mid plan"}},
                                         {"olga", {"Mid plan"}}}) {
    EXPECT_EQ(Names(Chart(b, Open(M{{"Search", c.founded}}))), c.names) << c.founded;
  }

  // Nothing matches: empty lists, the metrics as usual.
  Answer nothing = Chart(b, Open(M{{"Search", "no such thing"}}));
  EXPECT_NE(nothing.body.find("\"InitiativeList\":[]"), std::string::npos) << nothing.body;
  EXPECT_NE(nothing.body.find("\"OwnedInitiative\":[]"), std::string::npos) << nothing.body;
  EXPECT_EQ(nothing.json.AsM().Get("BMList").Len(), 9u);
}

TEST_F(CurtainChartTest, InitiativesWithoutANameComeFirst) {
  // A record without a project name sorts before one with an empty name; both before the named ones.
  const std::string app = "5a1b0000000000000000a9f2";
  AddApplication(app, "Unnamed");
  const std::string table = "tb_" + app + "_Initiative";
  for (const auto& [id, name] : std::vector<std::pair<std::string, const char*>>{
           {"B", "Beta"}, {"E", ""}, {"U", nullptr}, {"A", "Alpha"}}) {
    M doc{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", id}, {"InitiativeType", "KeyEnablers"}};
    if (name) doc.Set("ProjectName", name);
    Insert(table, doc);
  }
  const std::string reader = "SS_APP_" + app + "_READER";
  AddRole(reader, app, {});
  AddRights(reader, "SS_APP_" + app + "_INITIATIVE", false, true);
  AddAccount("unnamedreader", {reader});
  Browser b = Login("unnamedreader");
  M body = Open();
  body.Set("Key", KeyOf(app, "overview"));
  Answer a = Chart(b, body);
  std::vector<std::string> ids;
  std::map<std::string, std::string> idOf;
  for (const auto& i : a.json.AsM().Get("InitiativeList").Items()) {
    ids.push_back(i.AsM().GetString("InitiativeID"));
    idOf[ids.back()] = i.AsM().GetString("Id");
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"U", "E", "A", "B"})) << a.body;
  std::vector<std::string> owned;
  for (const auto& id : a.json.AsM().Get("OwnedInitiative").Items()) owned.push_back(id.Str());
  EXPECT_EQ(owned, (std::vector<std::string>{idOf["B"], idOf["E"], idOf["U"], idOf["A"]}));
}

TEST_F(CurtainChartTest, OwnersAndOwnedIds) {
  // Owned without read: what names the login id or the full name; the investment id does not count.
  Browser olga = Login("curtainolga");
  SetSession(olga, "fullname", "  olga owner ");
  Answer a = Chart(olga, Open());
  EXPECT_EQ(Names(a), (std::vector<std::string>{"Alpha plan", "Mid plan", "Zeta plan"})) << a.body;
  // Owned: the full name trimmed, contained in any letter case (Alpha plan is hers by login id only).
  std::vector<std::string> owned;
  for (const auto& id : a.json.AsM().Get("OwnedInitiative").Items()) owned.push_back(id.Str());
  std::vector<std::string> expected;
  for (const auto& i : a.json.AsM().Get("InitiativeList").Items())
    if (i.AsM().GetString("ProjectName") != "Alpha plan") expected.push_back(i.AsM().GetString("Id"));
  std::sort(owned.begin(), owned.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(owned, expected);

  // Read and owned: every initiative; owned the two her name is in.
  Browser both = Login("curtainboth");
  SetSession(both, "fullname", "Olga Owner");
  Answer r = Chart(both, Open());
  EXPECT_EQ(Names(r).size(), 4u);
  EXPECT_EQ(r.json.AsM().Get("OwnedInitiative").Len(), 2u) << r.body;
  // Without a full name nothing is owned.
  Browser unnamed = Login("curtainboth");
  Answer u = Chart(unnamed, Open());
  EXPECT_NE(u.body.find("\"OwnedInitiative\":[]"), std::string::npos) << u.body;
}

TEST_F(CurtainChartTest, BadInputAndFailingReads) {
  Browser b = Login("curtainreader");
  // A body that is not JSON: the decoder's text.
  Answer notJson = Post(b, "/duv-ev/dashboard/getcurtainchartdata?key=" + QueryKey(kCurtainApp, "overview"), "{not json");
  ASSERT_TRUE(notJson.json.IsMap()) << notJson.body;
  EXPECT_TRUE(notJson.json.AsM().Get("IsError").Bool());
  EXPECT_FALSE(notJson.json.AsM().GetString("Message").empty());
  // A type that is no boolean ends before any query (every read would fail).
  {
    failing_store::FailOperations fail([](const std::string& kind, const std::string& table) {
      return kind == "READ" && (table == "ss_application" || table.rfind("tb_" + kCurtainApp, 0) == 0);
    });
    Answer t = Chart(b, Open(M{{"Type", Value(M{{"A", "yes"}})}}));
    EXPECT_TRUE(t.json.IsNil()) << t.body;
    EXPECT_EQ(t.body.find("injected"), std::string::npos) << t.body;
  }
  // A failing read answers the failure alone.
  for (const std::string& table : {kCurtainInitiatives, kCurtainDrivers, kCurtainPeriods, kCurtainRows}) {
    failing_store::FailOperations fail(failing_store::FailEvery("READ", table));
    Answer f = Chart(b, Open());
    ASSERT_TRUE(f.json.IsMap()) << f.body;
    EXPECT_TRUE(f.json.AsM().Get("IsError").Bool()) << table << ": " << f.body;
    EXPECT_EQ(f.json.AsM().GetString("Message"), "injected failure") << table;
    EXPECT_FALSE(f.json.AsM().Has("BMList")) << table;
  }
  // The owned read (a read of its own when its conditions differ from the list's) fails.
  {
    failing_store::FailOperations fail(failing_store::FailNth("READ", kCurtainInitiatives, 2));
    Answer f = Chart(b, Open(M{{"Impact", Value(M{{"High", false}})}}));
    EXPECT_EQ(f.json.AsM().GetString("Message"), "injected failure") << f.body;
  }
  // A value-row read without a cursor.
  {
    failing_store::NoCursorReads none(failing_store::FailEvery("READ", kCurtainRows));
    Answer f = Chart(b, Open());
    ASSERT_TRUE(f.json.IsMap()) << f.body;
    EXPECT_TRUE(f.json.AsM().Get("IsError").Bool());
    EXPECT_EQ(f.json.AsM().GetString("Message"), "Cursor nil");
  }
}

}  // namespace
}  // namespace duvev_dashboard_test
