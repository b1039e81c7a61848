// The dashboard's initiative panel (/rud-ev/dashboard/getpaneldata) over HTTP: the filter's conditions
// one by one against seeded initiatives, the metric scope and the refresh of the driver summary's
// metrics, the rights (country readers, owned ids, no right), the tasks, the placeholder initiatives
// left out, the failures; and initiatives saved through the register's save, counted by the panel's
// filter and the summary.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "failing_store/failing_store.h"
#include "rudev_dashboard/dashboard_seed.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "wefta/http.h"

namespace rudev_dashboard_test {
namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Time;
using toolkit::Value;

constexpr const char* kPanel = "/rud-ev/dashboard/getpaneldata";

// Every filter key that shows something switched on: no flag condition.
M AllOn() {
  // The date, country, region, colour, type and driver keys are left out altogether, so they set
  // no condition either; tests add them one at a time through With.
  M f;
  for (const char* k : {"Low", "Medium", "High", "Primary", "Secondary", "CBLead", "BankWide", "IsExellerator",
                        "IsOperationalExcellence"})
    f.Set(k, Value(true));
  return f;
}

// Copies the entries into a new M instead of writing to f, so a base filter such as `on` can be
// reused from case to case. Calls nest: With(With(on, "Primary", false), "Secondary", false)
// changes two keys of the same base.
M With(M f, const std::string& key, const Value& v) {
  M out;
  for (const auto& e : f.Entries()) out.Set(e.key, e.value);
  out.Set(key, v);
  return out;
}

// An initiative by its name, with one milestone in the countries given and the extra fields.
M Initiative(const std::string& name, const std::vector<std::string>& countries = {"SG"}, const M& extra = M()) {
  // The defaults matter to the tests: country SG is what a country reader with SG in the session
  // sees, and a ClarityId other than "undefined" keeps the initiative from being left out as a
  // placeholder.
  M r{{"_id", Value(toolkit::ObjectId::New())},
      {"InitiativeID", "I-" + name},
      {"ProgramName", name},
      {"ClarityId", "CL-" + name},
      {"StartDate", Value(Time::Date(2026, 1, 1))},
      {"FinishDate", Value(Time::Date(2026, 12, 31))},
      {"Milestones", Value(List{Value(M{{"Name", "Go"}, {"Country", Texts(countries)}})})},
      {"CommentList", Value(List{Value(M{{"Comment", "not on the panel"}})})}};
  // Set after the defaults, so an extra field of the same name replaces the default. The
  // placeholder's ClarityId and the dates of the period test depend on this order.
  for (const auto& e : extra.Entries()) r.Set(e.key, e.value);
  return r;
}

// The tests compare exact lists and counts, so they need the initiatives, tasks and drivers to be
// empty before each test seeds its own.
class PanelTest : public DashboardTest {
 protected:
  // Logs in with a new browser on each call, so a session country set for one call can't leak into
  // the next. Use this directly when a failure is expected; Panel reports an error answer as a
  // test failure.
  static Answer Call(const std::string& login, const M& filter, const std::string& country = "") {
    Browser b = Login(login);
    // Without a country the session key stays unset, which is a case of its own: a country reader
    // then gets no initiative.
    if (!country.empty()) SetSession(b, "country", country);
    return Numeric(Post(b, kPanel, toolkit::Jsonify(Value(filter))));
  }
  // The answer of a successful call.
  static M Panel(const std::string& login, const M& filter, const std::string& country = "") {
    // The checks are EXPECT because a gtest ASSERT can't be used in a function that returns a
    // value. After a failed check the caller still goes on with whatever the body held.
    Answer a = Call(login, filter, country);
    EXPECT_EQ(a.status, 200) << a.body;
    EXPECT_FALSE(a.json.AsM().Has("IsError")) << a.body;
    return a.json.AsM();
  }
  // The program names of "Project", sorted.
  static std::vector<std::string> Names(const M& panel) {
    // Sorting makes the comparison independent of the order in which the panel lists its rows.
    // Expected lists must therefore be written in byte order, capitals before small letters:
    // "EXF", "EXT", "Hi", "Lo", "N".
    std::vector<std::string> names;
    for (const Value& r : panel.Get("Project").Items()) names.push_back(r.AsM().GetString("ProgramName"));
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::vector<std::string> Names(const std::string& login, const M& filter, const std::string& country = "") {
    return Names(Panel(login, filter, country));
  }
  using Names_t = std::vector<std::string>;
};

TEST_F(PanelTest, TheAnswerHasItsTenKeysAndProjectOnlyThePanelsFields) {
  Insert("Initiative", Initiative("Alpha", {"SG"}, M{{"type", "CBLED"}, {"Portofolio", "P1"}}));
  const M p = Panel("dglobal", AllOn());
  // Compared as a whole set, so a key added to the answer fails the test just as a missing one
  // does.
  std::set<std::string> keys;
  for (const auto& e : p.Entries()) keys.insert(e.key);
  EXPECT_EQ(keys, (std::set<std::string>{"Project", "OwnedInitiative", "TaskList", "SummaryBusinessDriver",
                                         "AllSummaryBusinessDriver", "BusinessDriverL1", "MasterLifeCycle",
                                         "MasterProject", "TrainingCategory", "QueryFilter"}));
  // ASSERT, because the next line takes the first item and must not run on an empty list.
  ASSERT_EQ(p.Get("Project").Len(), 1u);
  const M row = p.Get("Project").Items()[0].AsM();
  for (const char* present : {"_id", "InitiativeID", "ProgramName", "type", "Portofolio", "StartDate"})
    EXPECT_TRUE(row.Has(present)) << present;
  // Initiative() stores both fields in the seeded row, so their absence shows that the panel drops
  // them and not that there was nothing to send.
  for (const char* absent : {"Milestones", "CommentList"}) EXPECT_FALSE(row.Has(absent)) << absent;
}

TEST_F(PanelTest, DriverImpactBusinessImpactTypeAndFlagConditions) {
  Insert("Initiative", Initiative("P", {"SG"}, M{{"BusinessDriverImpact", "Primary"}}));
  Insert("Initiative", Initiative("S", {"SG"}, M{{"BusinessDriverImpact", "Secondary"}}));
  Insert("Initiative", Initiative("N", {"SG"}, M{{"BusinessDriverImpact", "Other"}}));
  // The row that lacks the fields is the control: it shows whether a switched-off key excludes a
  // value or demands another one, since a missing field passes the first and fails the second.
  Insert("Initiative", Initiative("X"));  // no driver impact, impact, type or flags
  Insert("Initiative", Initiative("EXT", {"SG"}, M{{"EX", true}, {"OE", true}}));
  Insert("Initiative", Initiative("EXF", {"SG"}, M{{"EX", false}}));
  Insert("Initiative", Initiative("OEF", {"SG"}, M{{"OE", false}}));
  Insert("Initiative", Initiative("Lo", {"SG"}, M{{"BusinessImpact", "Low"}, {"type", "CBLED"}}));
  Insert("Initiative", Initiative("Hi", {"SG"}, M{{"BusinessImpact", "High"}, {"type", "BANKWIDE"}, {"InitiativeType", "KeyEnablers"}}));
  Insert("Initiative", Initiative("Red", {"SG"}, M{{"DisplayProgress", "red"}, {"BusinessDriverId", "BD1"}}));
  struct Case {
    const char* name;
    M filter;
    Names_t names;
  };
  const M on = AllOn();
  // In byte order, as Names returns it; the ten names are the ten rows inserted above.
  const Names_t all = {"EXF", "EXT", "Hi", "Lo", "N", "OEF", "P", "Red", "S", "X"};
  // The driver impact keys work in two ways. With both off, Primary and Secondary are excluded, so
  // P and S go while N ("Other") and the rows without the field stay. With one off, the other
  // value is required: Secondary off leaves P alone, and N and X drop out too. IsExellerator off
  // removes EXF, whose EX is false, but keeps EXT and the rows without EX; OE behaves alike with
  // OEF. Low off removes Lo, and both type keys off remove Lo and Hi. The last three cases demand
  // a value, so rows without it fail.
  const std::vector<Case> cases = {
      {"all on", on, all},
      {"neither driver impact", With(With(on, "Primary", Value(false)), "Secondary", Value(false)),
       {"EXF", "EXT", "Hi", "Lo", "N", "OEF", "Red", "X"}},
      {"only primary", With(on, "Secondary", Value(false)), {"P"}},
      {"only secondary", With(on, "Primary", Value(false)), {"S"}},
      {"no Exellerator", With(on, "IsExellerator", Value(false)), {"EXT", "Hi", "Lo", "N", "OEF", "P", "Red", "S", "X"}},
      {"no operational excellence", With(on, "IsOperationalExcellence", Value(false)),
       {"EXF", "EXT", "Hi", "Lo", "N", "P", "Red", "S", "X"}},
      {"no Low", With(on, "Low", Value(false)), {"EXF", "EXT", "Hi", "N", "OEF", "P", "Red", "S", "X"}},
      {"no CB-led nor bank-wide", With(With(on, "CBLead", Value(false)), "BankWide", Value(false)),
       {"EXF", "EXT", "N", "OEF", "P", "Red", "S", "X"}},
      {"type", With(on, "InitiativeType", Value("KeyEnablers")), {"Hi"}},
      {"colour", With(on, "DisplayColor", Value("red")), {"Red"}},
      {"drivers", With(on, "BDFilter", Texts({"BD1", "BD7"})), {"Red"}},
  };
  // The cases share this one line, so the case name is what tells them apart in a failure.
  for (const Case& c : cases) EXPECT_EQ(Names("dglobal", c.filter), c.names) << c.name;
}

TEST_F(PanelTest, GeographyConditionsOfCountriesAndRegions) {
  // Gives region AME the single country KE. No row has the major region GLOBAL, and the first
  // expectation depends on that.
  Insert("Region", M{{"_id", Value(toolkit::ObjectId::New())}, {"Country", "KE"}, {"Major_Region", "AME"}});
  Insert("Initiative", Initiative("sg", {"SG"}));
  // Two countries in one milestone: a match on either is enough. The filter SG, UG finds this
  // initiative through UG, and region AME finds it through KE.
  Insert("Initiative", Initiative("ke", {"KE", "UG"}));
  Insert("Initiative", Initiative("global", {"GLOBAL"}));
  const M on = AllOn();
  // Regions and countries "GLOBAL" without a master row of major region GLOBAL: no condition.
  EXPECT_EQ(Names("dglobal", With(With(on, "Region", Texts({"GLOBAL"})), "Country", Texts({"GLOBAL"}))),
            (Names_t{"global", "ke", "sg"}));
  // "GLOBAL" alone as a country is applied as sent.
  EXPECT_EQ(Names("dglobal", With(on, "Country", Texts({"GLOBAL"}))), (Names_t{"global"}));
  // Countries are alternatives: sg matches by SG and ke by UG, while the initiative in GLOBAL
  // matches neither.
  EXPECT_EQ(Names("dglobal", With(on, "Country", Texts({"SG", "UG"}))), (Names_t{"ke", "sg"}));
  // A region's master countries, and the sent countries beside them.
  EXPECT_EQ(Names("dglobal", With(on, "Region", Texts({"AME"}))), (Names_t{"ke"}));
  // The region contributes KE and the sent list contributes SG. The sent GLOBAL adds nothing once
  // a region is given, so "global" is not listed, unlike when it is sent alone.
  EXPECT_EQ(Names("dglobal", With(With(on, "Region", Texts({"AME"})), "Country", Texts({"SG", "GLOBAL"}))),
            (Names_t{"ke", "sg"}));
}

TEST_F(PanelTest, PeriodConditions) {
  // These dates replace the 2026 defaults of Initiative, so each row stands in one relation to the
  // window of 1 February to 1 April 2026.
  auto dated = [](const std::string& name, const Time& start, const Time& finish) {
    return Initiative(name, {"SG"}, M{{"StartDate", Value(start)}, {"FinishDate", Value(finish)}});
  };
  Insert("Initiative", dated("spans", Time::Date(2025, 1, 1), Time::Date(2027, 1, 1)));
  Insert("Initiative", dated("ends-in", Time::Date(2025, 1, 1), Time::Date(2026, 3, 1)));
  Insert("Initiative", dated("starts-in", Time::Date(2026, 3, 1), Time::Date(2027, 1, 1)));
  Insert("Initiative", dated("before", Time::Date(2024, 1, 1), Time::Date(2024, 6, 1)));
  const M on = AllOn();
  // With both dates an initiative must start or finish inside the window. "ends-in" finishes on 1
  // March and "starts-in" starts on 1 March; "spans" runs from 2025 to 2027 with neither date
  // inside, so it is not listed although it is under way.
  const M window = With(With(on, "StartDate", Value("2026-02-01T00:00:00Z")), "EndDate", Value("2026-04-01T00:00:00Z"));
  EXPECT_EQ(Names("dglobal", window), (Names_t{"ends-in", "starts-in"}));
  // With a start date alone, finishing later is enough: "spans" comes back through its finish in
  // 2027, and "before", which finished in June 2024, stays out.
  EXPECT_EQ(Names("dglobal", With(on, "StartDate", Value("2026-02-01T00:00:00Z"))), (Names_t{"ends-in", "spans", "starts-in"}));
  // With an end date alone the finish decides: "spans" and "starts-in" start before it but finish
  // in 2027, so they are out. The offset makes the bound 31 March 16:00 UTC, still after the
  // finish of "ends-in" on 1 March.
  EXPECT_EQ(Names("dglobal", With(on, "EndDate", Value("2026-04-01T00:00:00+08:00"))), (Names_t{"before", "ends-in"}));
  // A start date that does not parse is the zero instant: every dated initiative passes.
  EXPECT_EQ(Names("dglobal", With(on, "StartDate", Value("1 Feb 2026"))),
            (Names_t{"before", "ends-in", "spans", "starts-in"}));
}

TEST_F(PanelTest, RightsDecideTheInitiativesAndTheOwnedIds) {
  // The login id stands second in the list, so ownership has to look at each entry and not just
  // the first.
  Insert("Initiative", Initiative("pm", {"SG"}, M{{"ProgramManagerBankID", Texts({"x1", "downer"})}}));
  Insert("Initiative", Initiative("ae", {"KE"}, M{{"AccountableExecutiveBankID", Texts({"downer"})}}));
  // Names the user as technology lead only, with an empty id and a stranger as managers. The owner
  // check below expects this row not to count as owned.
  Insert("Initiative", Initiative("tl", {"SG"}, M{{"TechnologyLeadBankID", Texts({"downer"})},
                                                   {"ProgramManagerBankID", Texts({"", "x2"})}}));
  Insert("Initiative", Initiative("none", {"SG"}));
  const M on = AllOn();

  // Read without Owned: every listed initiative is the user's.
  const M reader = Panel("dglobal", on);
  ASSERT_EQ(reader.Get("Project").Len(), 4u);
  // Sets, because the order of the owned ids against the listed rows is not part of the contract.
  std::set<std::string> listed, owned;
  for (const Value& r : reader.Get("Project").Items()) listed.insert(r.AsM().GetString("_id"));
  for (const Value& id : reader.Get("OwnedInitiative").Items()) owned.insert(id.Str());
  EXPECT_EQ(owned, listed);
  // An ObjectId written as hexadecimal text has 24 characters, so the ids go out as plain strings
  // that can be compared with "_id".
  for (const std::string& id : owned) EXPECT_EQ(id.size(), 24u);

  // Owned: only the initiatives whose manager or executive lists hold the login id; the condition last.
  const M owner = Panel("downer", on);
  // Owning narrows the owned ids and not the list: the user still sees the four initiatives,
  // including "none" and "tl", which are not theirs.
  EXPECT_EQ(Names(owner), (Names_t{"ae", "none", "pm", "tl"}));
  std::set<std::string> mine;
  // The ids are generated on insertion, so the expected ones are looked up by name in the answer
  // itself: "pm" through the manager list, "ae" through the executive list.
  for (const Value& r : owner.Get("Project").Items()) {
    const std::string name = r.AsM().GetString("ProgramName");
    if (name == "pm" || name == "ae") mine.insert(r.AsM().GetString("_id"));
  }
  std::set<std::string> ownedIds;
  for (const Value& id : owner.Get("OwnedInitiative").Items()) ownedIds.insert(id.Str());
  EXPECT_EQ(ownedIds, mine);
  const List q = owner.Get("QueryFilter").Items();
  // back() on an empty list is undefined, so the test has to stop here if no condition was sent.
  ASSERT_FALSE(q.empty());
  const M last = q.back().AsM();
  EXPECT_EQ(last.GetString("Op"), "$or") << toolkit::Jsonify(owner.Get("QueryFilter"));
  // The condition is searched as text for both field names and the login id, which leaves its
  // inner nesting free to change.
  const std::string lastText = toolkit::Jsonify(last.Get("Value"));
  EXPECT_NE(lastText.find("ProgramManagerBankID"), std::string::npos) << lastText;
  EXPECT_NE(lastText.find("AccountableExecutiveBankID"), std::string::npos) << lastText;
  EXPECT_NE(lastText.find("downer"), std::string::npos) << lastText;

  // A country reader sees the initiatives with a milestone in the session's country; none without one.
  EXPECT_EQ(Names("dcountry", on, "SG"), (Names_t{"none", "pm", "tl"}));
  // MapView lifts the country condition: "ae", whose milestone is in KE, now appears beside the
  // three in SG.
  EXPECT_EQ(Names("dcountry", With(on, "MapView", Value(true)), "SG"), (Names_t{"ae", "none", "pm", "tl"}));
  EXPECT_TRUE(Names("dcountry", on).empty());
  // Neither Read nor Owned: no initiative, no owned id.
  const M none = Panel("dnone", on);
  EXPECT_EQ(none.Get("Project").Len(), 0u);
  EXPECT_EQ(none.Get("OwnedInitiative").Len(), 0u);
}

TEST_F(PanelTest, APlaceholderInitiativeIsLeftOutAndStaysStored) {
  Insert("Initiative", Initiative("kept"));
  // Differs from "kept" in its name and ClarityId alone, so "undefined" is what excludes it.
  Insert("Initiative", Initiative("placeholder", {"SG"}, M{{"ClarityId", "undefined"}}));
  const M p = Panel("dglobal", AllOn());
  EXPECT_EQ(Names(p), (Names_t{"kept"}));
  // The owned ids follow the same exclusion: a reader's owned ids match the listed rows, and the
  // placeholder is in neither.
  EXPECT_EQ(p.Get("OwnedInitiative").Len(), 1u);
  // Both rows are still in the table, so the exclusion happens on reading and deletes nothing.
  EXPECT_EQ(Rows("Initiative").size(), 2u);
}

TEST_F(PanelTest, TasksOnlyWithTheTwoFlagsAndByTheirConditions) {
  // The stored key is "name" in small letters, while the answer is read back as "Name" further
  // down.
  auto task = [](const std::string& name, const M& extra) {
    M t{{"_id", Value(toolkit::ObjectId::New())}, {"name", name}};
    for (const auto& e : extra.Entries()) t.Set(e.key, e.value);
    return t;
  };
  Insert("Task", task("global", M{{"IsGlobal", true}, {"DisplayProgress", "red"}}));
  Insert("Task", task("asa", M{{"Region", Texts({"ASA"})}, {"businessdriverid", "BD1"}, {"DisplayProgress", "red"}}));
  Insert("Task", task("ame", M{{"Region", Texts({"AME"})}, {"DisplayProgress", "green"}}));
  auto names = [](const M& p) {
    std::vector<std::string> n;
    for (const Value& t : p.Get("TaskList").Items()) n.push_back(t.AsM().GetString("Name"));
    std::sort(n.begin(), n.end());
    return n;
  };
  // Tasks need three keys at once: Task, IsExellerator and IsOperationalExcellence. The next three
  // checks each take one away, the last by using AllOn, which has no Task key.
  const M tasks = With(AllOn(), "Task", Value(true));
  EXPECT_TRUE(names(Panel("dglobal", With(tasks, "IsExellerator", Value(false)))).empty());
  EXPECT_TRUE(names(Panel("dglobal", With(tasks, "IsOperationalExcellence", Value(false)))).empty());
  EXPECT_TRUE(names(Panel("dglobal", AllOn())).empty());
  EXPECT_EQ(names(Panel("dglobal", tasks)), (Names_t{"ame", "asa", "global"}));
  // "global" has no Region but passes through IsGlobal, so a region filter of ASA removes just
  // "ame".
  EXPECT_EQ(names(Panel("dglobal", With(tasks, "Region", Texts({"ASA"})))), (Names_t{"asa", "global"}));
  EXPECT_EQ(names(Panel("dglobal", With(tasks, "DisplayColor", Value("red")))), (Names_t{"asa", "global"}));
  // IsGlobal gives no such pass for the driver filter: "global" has no businessdriverid and is
  // left out, which leaves "asa".
  EXPECT_EQ(names(Panel("dglobal", With(tasks, "BDFilter", Texts({"BD1"})))), (Names_t{"asa"}));
}

// A driver of the summary with one business metric.
M Driver(const std::string& name, int seq, const std::string& category, const M& metric) {
  // The metric is stored as the caller gives it, with small-letter keys such as "currentvalue";
  // the panel answers them as "CurrentValue". Tests pick drivers by position, so D1 takes Seq 1
  // and D2 Seq 2.
  return M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", name}, {"Name", name}, {"Seq", seq},
           {"category", category}, {"BusinessMetrics", Value(List{Value(metric)})}};
}

M ScopeRow(const std::string& major, const std::string& country, const Time& period, double ytd,
           const Time& updated = Time::Date(2026, 5, 20)) {
  // Target and baseline are 10 and 100 times the actual, so the figures can't be confused and each
  // shows which row it came from: ytd 3 gives 3, 30 and 300.
  return M{{"_id", Value(toolkit::ObjectId::New())}, {"bmid", "BM1"}, {"majorregion", major}, {"country", country},
           {"period", Value(period)}, {"actualytd", ytd}, {"target", ytd * 10}, {"baseline", ytd * 100},
           {"updateddate", Value(updated)}};
}

// The four rows have different actuals, 1 to 4, so the current value alone tells which scope the
// panel chose.
TEST_F(PanelTest, MetricScopeAndTheRefreshOfTheDriversMetrics) {
  const Time may = Time::Date(2026, 5, 1), april = Time::Date(2026, 4, 1);
  Insert("SummaryBusinessDriver", Driver("D1", 1, "Business Enablement", M{{"id", "BM1"}}));
  Insert("BusinessMetricsData", ScopeRow("GLOBAL", "GLOBAL", may, 1));
  Insert("BusinessMetricsData", ScopeRow("AME", "AME", may, 2));
  Insert("BusinessMetricsData", ScopeRow("AME", "KE", may, 3));
  // The same country under another major region and a month earlier. It is counted in the history
  // of KE, which shows that a chosen country is matched without its region.
  Insert("BusinessMetricsData", ScopeRow("XX", "KE", april, 4));
  struct Case {
    const char* region;
    const char* country;
    double current;
    size_t history;
  };
  // The literal words "Region" and "Country" mean nothing chosen, as empty strings do, and both
  // lead to the GLOBAL row, 1. AME without a country takes the row whose country is AME too, 2.
  // AME with KE takes 3 for May and has two months of history, since the April row of KE joins it.
  for (const Case& c : std::vector<Case>{{"Region", "Country", 1, 1}, {"", "", 1, 1}, {"AME", "Country", 2, 1}, {"AME", "KE", 3, 2}}) {
    const M p = Panel("dglobal", With(With(AllOn(), "SCRegion", Value(c.region)), "SCCountry", Value(c.country)));
    ASSERT_EQ(p.Get("SummaryBusinessDriver").Len(), 1u);
    const M m = p.Get("SummaryBusinessDriver").Items()[0].AsM().Get("BusinessMetrics").Items()[0].AsM();
    // Adds the scope and the whole metric to each failure below, as the loop runs the same checks
    // for each case.
    SCOPED_TRACE(std::string(c.region) + "/" + c.country + " " + toolkit::Jsonify(Value(m)));
    EXPECT_EQ(m.Get("CurrentValue").Float(), c.current);
    EXPECT_EQ(m.Get("TargetValue").Float(), c.current * 10);
    EXPECT_EQ(m.Get("BaseLineValue").Float(), c.current * 100);
    EXPECT_EQ(m.GetString("CurrentPeriodStr"), "20260501");
    // ASSERT guards the two reads of the first history item that follow.
    ASSERT_EQ(m.Get("ActualData").Len(), c.history);
    // The history starts with the newest month: for KE, May comes before April although both are
    // present.
    EXPECT_EQ(m.Get("ActualData").Items()[0].AsM().GetString("PeriodStr"), "20260501");
    EXPECT_EQ(m.Get("ActualData").Items()[0].AsM().Get("Value").Float(), c.current);
  }
}

// A month of the metric workbook as publishing stores it: no period of its own, a year, a month (13 to 20
// are quarters, the year to date, the full year and the halves) and a currency basis.
M PublishedMonth(const std::string& bm, const std::string& fx, int64_t year, int64_t month, double actual, double budget) {
  // shortperiodnumber is the year times 100 plus the month, so February 2026 is 202602 and the
  // year-to-date row, month 17, is 202617. Such a total therefore sorts after the real months of
  // its year.
  return M{{"_id", Value(toolkit::ObjectId::New())}, {"bmid", bm}, {"majorregion", "GLOBAL"}, {"country", "GLOBAL"},
           {"countrycode", "GLOBAL"}, {"fx", fx}, {"year", year}, {"month", month},
           {"shortperiodnumber", year * 100 + month}, {"actual", actual}, {"budget", budget}, {"forecast", 0.0},
           {"updateddate", Value(Time::Date(2026, 3, 2))}};
}

TEST_F(PanelTest, WorkbookFiguresShowTheLatestPublishedMonthAndItsBudget) {
  // BM1's definition was saved after the upload (its status bounds, say): the published figures still stand.
  Insert("SummaryBusinessDriver", Driver("D1", 1, "Business Enablement",
                                         M{{"id", "BM1"}, {"updateddate", Value(Time::Date(2026, 4, 1))}}));
  // The stored figure and month are there to be overwritten: BM2's published row has no actual,
  // and the stored 7 must not show through.
  Insert("SummaryBusinessDriver", Driver("D2", 2, "Business Enablement",
                                         M{{"id", "BM2"}, {"currentperiodstr", "20250101"}, {"currentvalue", 7.0}}));
  Insert("BusinessMetricsData", PublishedMonth("BM1", "constant", 2026, 1, 57.1, 55.5));
  Insert("BusinessMetricsData", PublishedMonth("BM1", "constant", 2026, 2, 58.4, 60.25));
  // The latest month on this basis, but with actual 0. The panel has to step back to February for
  // the figure and take the budget from there too, 60.25 and not 61.
  Insert("BusinessMetricsData", PublishedMonth("BM1", "constant", 2026, 3, 0, 61));      // budget only: no actual
  // Has an actual and the highest period number, 202617, so it would win as the latest if totals
  // were taken for months.
  Insert("BusinessMetricsData", PublishedMonth("BM1", "constant", 2026, 17, 115.5, 115.75));  // the year to date
  // Has an actual for March, later than February's, so it would be shown if the currency basis
  // were ignored.
  Insert("BusinessMetricsData", PublishedMonth("BM1", "respective", 2026, 3, 99, 98));   // another basis
  // Carries the history over the turn of the year, where sorting by month number alone would put
  // December first.
  Insert("BusinessMetricsData", PublishedMonth("BM1", "constant", 2025, 12, 50.5, 51));
  Insert("BusinessMetricsData", PublishedMonth("BM2", "constant", 2026, 1, 0, 12));      // nothing reported yet
  const List drivers = Panel("dglobal", AllOn()).Get("SummaryBusinessDriver").Items();
  ASSERT_EQ(drivers.size(), 2u);
  const M m = drivers[0].AsM().Get("BusinessMetrics").Items()[0].AsM();
  SCOPED_TRACE(toolkit::Jsonify(Value(m)));
  // Compared with gtest's tolerance for doubles, as 58.4 has no exact binary form.
  EXPECT_DOUBLE_EQ(m.Get("CurrentValue").Float(), 58.4);
  EXPECT_DOUBLE_EQ(m.Get("TargetValue").Float(), 60.25);
  EXPECT_EQ(m.GetString("CurrentPeriodStr"), "20260201");
  EXPECT_EQ(m.GetString("TargetPeriodStr"), "20260201");
  std::vector<std::string> history;
  for (const Value& a : m.Get("ActualData").Items()) history.push_back(a.AsM().GetString("PeriodStr"));
  // Newest first, with the three real months that have an actual. March with its 0, the year to
  // date and the other basis are absent.
  EXPECT_EQ(history, (Names_t{"20260201", "20260101", "20251201"}));
  // A metric whose published months hold no actual has no figure and no month, whatever it stored.
  const M none = drivers[1].AsM().Get("BusinessMetrics").Items()[0].AsM();
  EXPECT_EQ(none.Get("CurrentValue").Float(), 0) << toolkit::Jsonify(Value(none));
  EXPECT_EQ(none.Get("TargetValue").Float(), 0);
  EXPECT_EQ(none.GetString("CurrentPeriodStr"), "");
  EXPECT_EQ(none.Get("ActualData").Len(), 0u);
}

TEST_F(PanelTest, AMetricUpdatedInTheSecondOfItsLatestRowHasValuesZeroAndItsWholeHistory) {
  const Time updated = Time::Date(2026, 5, 20, 8, 0, 0);
  // The metric was updated at 08:00:00.4 and its rows at 08:00:00, so the two times are equal once
  // cut to the second. In that state the stored 77 is answered as 0 while the stored month,
  // 20250101, is kept.
  Insert("SummaryBusinessDriver",
         Driver("D1", 1, "Business Enablement",
                M{{"id", "BM1"}, {"updateddate", Value(updated.Add(toolkit::Duration{400 * toolkit::Duration::Millisecond}))},
                  {"currentperiodstr", "20250101"}, {"currentvalue", 77.0}}));
  // BM9 has no rows at all, and its category differs from D1's, which the check of the category
  // flags below needs.
  Insert("SummaryBusinessDriver", Driver("D2", 2, "Business Protection", M{{"id", "BM9"}, {"currentvalue", 5.0}}));
  // The update time is passed explicitly, as the default of ScopeRow, midnight of that day, would
  // not fall in the metric's second.
  Insert("BusinessMetricsData", ScopeRow("GLOBAL", "GLOBAL", Time::Date(2026, 5, 1), 3, updated));
  Insert("BusinessMetricsData", ScopeRow("GLOBAL", "GLOBAL", Time::Date(2026, 4, 1), 2, updated));
  const M p = Panel("dglobal", AllOn());
  const List drivers = p.Get("SummaryBusinessDriver").Items();
  ASSERT_EQ(drivers.size(), 2u);
  const M m = drivers[0].AsM().Get("BusinessMetrics").Items()[0].AsM();
  EXPECT_EQ(m.Get("CurrentValue").Float(), 0) << toolkit::Jsonify(Value(m));
  EXPECT_EQ(m.GetString("CurrentPeriodStr"), "20250101");
  ASSERT_EQ(m.Get("ActualData").Len(), 2u);
  // The second entry is April: the history is read from the rows in full even though the values
  // are zero.
  EXPECT_EQ(m.Get("ActualData").Items()[1].AsM().GetString("PeriodStr"), "20260401");
  // A metric without rows: zeros and an empty history.
  const M none = drivers[1].AsM().Get("BusinessMetrics").Items()[0].AsM();
  EXPECT_EQ(none.Get("CurrentValue").Float(), 0);
  EXPECT_EQ(none.Get("ActualData").Len(), 0u);
  // One category of drivers only when the two flags differ.
  const M be = Panel("dglobal", With(AllOn(), "IsBE", Value(true)));
  // IsBE is on and its counterpart is not sent, so the flags differ and just the Business
  // Enablement driver remains. AllSummaryBusinessDriver ignores the flags and keeps both.
  ASSERT_EQ(be.Get("SummaryBusinessDriver").Len(), 1u);
  EXPECT_EQ(be.Get("SummaryBusinessDriver").Items()[0].AsM().GetString("Name"), "D1");
  EXPECT_EQ(be.Get("AllSummaryBusinessDriver").Len(), 2u);
  // A failed read of the rows zeroes the values and leaves the stored history.
  failing_store::FailOperations fail(failing_store::FailEvery("READ", "BusinessMetricsData"));
  // Goes through Panel, so it also checks that this failed read does not turn the answer into an
  // error, unlike the reads in the tests below.
  const M failed = Panel("dglobal", AllOn());
  // The second driver is D2, whose stored value is 5, so the 0 comes from the failed read.
  const M f = failed.Get("SummaryBusinessDriver").Items()[1].AsM().Get("BusinessMetrics").Items()[0].AsM();
  EXPECT_EQ(f.Get("CurrentValue").Float(), 0);
}

TEST_F(PanelTest, FailuresAnswerAResultInfoAndNoLoginReadsNothing) {
  Insert("Initiative", Initiative("one"));
  {
    // The failure lasts as long as this object, hence the inner block: the calls after it must not
    // meet it.
    failing_store::FailOperations fail(failing_store::FailEvery("READ", "Initiative"));
    Browser anonymous;
    Answer a = Numeric(Post(anonymous, kPanel, toolkit::Jsonify(Value(AllOn()))));
    // The read of the initiatives is set to fail, so an answer without the injected text shows
    // that the missing login was turned away first.
    EXPECT_EQ(a.status, 307) << a.body;
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
    EXPECT_EQ(a.body.find("injected"), std::string::npos) << a.body;
    // The same failure with a valid login does reach the answer, which proves that the injection
    // above was in force.
    Answer failed = Call("dglobal", AllOn());
    EXPECT_TRUE(failed.json.AsM().Get("IsError").Bool()) << failed.body;
    EXPECT_EQ(failed.json.AsM().GetString("Message"), "injected failure") << failed.body;
    EXPECT_TRUE(failed.json.AsM().Get("Data").IsNil()) << failed.body;
  }
  {
    // A failed read of the rights gives a message of its own instead of the store's text, and is
    // not treated as having no right, which would answer an empty list.
    failing_store::FailOperations fail(failing_store::FailEvery("READ", "acl_accessibility"));
    Answer a = Call("dglobal", AllOn());
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
    EXPECT_EQ(a.json.AsM().GetString("Message"), "The rights of RBINITIATIVE cannot be read") << a.body;
  }
  Answer other = Call("cid", AllOn());
  EXPECT_EQ(other.json.AsM().GetString("Message"), "Access denied") << other.body;
  Browser b = Login("dglobal");
  // A text where a boolean belongs makes the whole request fail; it is not read as false or
  // skipped.
  Answer bad = Numeric(Post(b, kPanel, R"({"Low": "yes"})"));
  EXPECT_TRUE(bad.json.AsM().Get("IsError").Bool()) << bad.body;
}

// The panel's reads run beside each other; whichever of them fails, the answer is that failure and
// nothing of the rest.
TEST_F(PanelTest, AFailedReadOfAnyOfItsListsAnswersThatFailure) {
  // The owner must have an initiative, and its country SG lies in region ASA through the Region
  // row below, so the full filter still finds it.
  Insert("Initiative", Initiative("pm", {"SG"}, M{{"ProgramManagerBankID", Texts({"downer"})}}));
  Insert("Task", M{{"name", "t"}, {"IsGlobal", true}});
  Insert("Region", M{{"Country", "SG"}, {"Major_Region", "ASA"}});
  // Task and Region are set so that the panel really reads those two tables; otherwise their
  // injected failures would never be met.
  const M every = With(With(AllOn(), "Task", Value(true)), "Region", Value(List{Value("ASA")}));
  // Checks that the call succeeds before anything fails. Without it, an error in the loop could
  // come from the seeding.
  ASSERT_EQ(Names("downer", every), (Names_t{"pm"}));
  struct Case {
    const char* table;
    int nth;  // 0: every read of the table
  };
  // The owner's second read of the initiatives is the owned ids, read beside the listed ones: either
  // read failing fails the answer.
  for (const Case& c : {Case{"MasterLifeCycle", 0}, Case{"SummaryBusinessDriver", 0}, Case{"SummaryBusinessDriver", 2},
                        Case{"Region", 0}, Case{"Initiative", 1}, Case{"Initiative", 2}, Case{"Task", 0},
                        Case{"BusinessDriverL1", 0}, Case{"MasterTrainingCategory", 0}, Case{"MasterProjectNew", 0}}) {
    // Created anew in each round and gone at its end, so one case's failure can't affect the next.
    // A number picks a single read: with Initiative 1 and 2, the listed rows and the owned ids
    // fail separately.
    failing_store::FailOperations fail(c.nth == 0 ? failing_store::FailEvery("READ", c.table)
                                                  : failing_store::FailNth("READ", c.table, c.nth));
    Answer a = Call("downer", every);
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << c.table << " " << c.nth << " " << a.body;
    EXPECT_EQ(a.json.AsM().GetString("Message"), "injected failure") << c.table << " " << c.nth << " " << a.body;
    // No partial answer: even where the initiatives were read successfully, "Project" is missing.
    EXPECT_FALSE(a.json.AsM().Has("Project")) << c.table << " " << c.nth;
  }
  // And after the failures the same call answers in full again.
  EXPECT_EQ(Names("downer", every), (Names_t{"pm"}));
}

// ---- initiatives saved through the register's save ----

std::string FormBody(const std::vector<std::pair<std::string, std::string>>& pairs) {
  // Names and values are percent-encoded before joining, as the spaces and the "|" of the form's
  // values are not allowed raw in such a body. Two pairs a, 1 and b, 2 give "a=1&b=2"; an empty
  // list gives an empty text.
  std::string s;
  for (const auto& [k, v] : pairs) s += (s.empty() ? "" : "&") + wefta::PercentEncode(k) + "=" + wefta::PercentEncode(v);
  return s;
}

TEST_F(PanelTest, EveryImpactValueOfTheEditorIsCountedByThePanelAndTheSummary) {
  // Removes whatever sequence rows are there, so the row inserted next is the one in the table
  // when the save runs.
  Clear("Sequence");
  Insert("Sequence", M{{"_id", Value(toolkit::ObjectId::New())}, {"collname", "initiative"}, {"lastnumber", 1}});
  // LC1 here and SC1 below are the ids that the classification rows refer to.
  Insert("MasterLifeCycle", M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "LC1"}, {"Name", "Acquire"}});
  Insert("BusinessDriverL1", M{{"_id", 1}, {"idx", "SC1"}, {"name", "Growth"}});
  // One classification row per driver impact, business impact and type the editor offers.
  std::vector<std::pair<std::string, std::string>> form = {
      {"mode", "new"}, {"ProgramName", "Branch refit"}, {"ClarityId", "CL-1"}, {"EX", "false"}, {"OE", "false"},
      {"IsGlobal", "false"}, {"StartDate", "20260115"}, {"FinishDate", "20261231"}, {"milestonetotal", "1"},
      {"MilestoneName0", "Go live"}, {"MilestoneCountry0", "SG"}, {"MilestoneStartDate0", "20260201"},
      {"MilestoneEndDate0", "20260301"}};
  // Counts the rows and numbers their keys at once: 2 driver impacts times 3 business impacts
  // times 2 types give Map0 to Map11. Map0 is "LC1|SUB1|BD1|Primary|Low|CBLED|SC1", and Map1
  // differs in BANKWIDE.
  int rows = 0;
  for (const char* driver : {"Primary", "Secondary"})
    for (const char* impact : {"Low", "Medium", "High"})
      for (const char* type : {"CBLED", "BANKWIDE"})
        form.emplace_back("Map" + std::to_string(rows++),
                          std::string("LC1|SUB1|BD1|") + driver + "|" + impact + "|" + type + "|SC1");
  // Must come after the loop, when rows has reached 12.
  form.emplace_back("maptotal", std::to_string(rows));
  Browser maker = Login("dmaker");
  Answer saved = Numeric(Post(maker, "/rud-ev/initiative/save", FormBody(form), "application/x-www-form-urlencoded"));
  // ASSERT, because each count below depends on this save having worked.
  ASSERT_TRUE(saved.json.AsM().Get("success").Bool()) << saved.body;
  // One form becomes 12 initiatives, one per classification row.
  ASSERT_EQ(Rows("Initiative").size(), 12u);

  // The flags of the saved initiatives are false: the two flag filters are off.
  const M on = AllOn();
  // The saved EX and OE are false, which passes while IsExellerator and IsOperationalExcellence
  // stay on; switching either off would exclude such rows, as the flag cases above show.
  EXPECT_EQ(Panel("dglobal", on).Get("Project").Len(), 12u);
  // Each driver impact has 3 business impacts times 2 types, so requiring one of them leaves 6 of
  // the 12.
  EXPECT_EQ(Panel("dglobal", With(on, "Secondary", Value(false))).Get("Project").Len(), 6u);
  EXPECT_EQ(Panel("dglobal", With(on, "Primary", Value(false))).Get("Project").Len(), 6u);
  // Each impact has 2 driver impacts times 2 types, which is 4 rows, so excluding one leaves 8.
  for (const char* impact : {"Low", "Medium", "High"})
    EXPECT_EQ(Panel("dglobal", With(on, impact, Value(false))).Get("Project").Len(), 8u) << impact;
  // Each type has 2 times 3 rows, so excluding one leaves 6.
  EXPECT_EQ(Panel("dglobal", With(on, "CBLead", Value(false))).Get("Project").Len(), 6u);
  EXPECT_EQ(Panel("dglobal", With(on, "BankWide", Value(false))).Get("Project").Len(), 6u);
  EXPECT_EQ(Panel("dglobal", With(on, "Country", Texts({"SG"}))).Get("Project").Len(), 12u);

  // The summary is asked by the maker, with an empty body and so no filter. Its figures lie under
  // "Data", whereas the panel answers its keys at the top level.
  Answer summary = Numeric(Post(maker, "/rud-ev/dashboard/getdata", ""));
  const M d = summary.json.AsM().Get("Data").AsM();
  EXPECT_EQ(d.Get("Initiatives").Int(), 12) << summary.body;
  // The saved rows all name LC1, so the first life cycle carries the whole count: 6 of each type,
  // 12 together.
  const M lc = d.Get("ClientLifeCycle").Items()[0].AsM();
  EXPECT_EQ(lc.Get("CBLead").Int(), 6);
  EXPECT_EQ(lc.Get("BankWide").Int(), 6);
}

}  // namespace
}  // namespace rudev_dashboard_test
