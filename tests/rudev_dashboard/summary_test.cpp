// The dashboard summary (/rud-ev/dashboard/getdata) over HTTP: the per-category counts, the status and
// direction tallies by the latest-value rule, the life cycles and the completion rule at the fixed clock,
// the geography tally with GLOBAL last, and the failures that end the answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/rud-ev/controllers/dashboard/dashboard_filter.h"
#include "apps/shared/dashboard_completion.h"
#include "failing_store/failing_store.h"
#include "rudev_dashboard/dashboard_seed.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/text_case.h"

namespace rudev_dashboard_test {
namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Time;
using toolkit::Value;

// Every request here posts an empty body, so the answers depend on the stored rows, the login and
// the fixed clock alone.
constexpr const char* kGetData = "/rud-ev/dashboard/getdata";

// A key-metric definition as a category stores it.
M Metric(const std::string& id, const std::string& display, int64_t valueType = 1, double previous = 0,
         const Time& updated = Time()) {
  // A valuetype of 1 means that higher is better and 0 that lower is better. The default
  // updateddate is the zero time, which stands for a definition that was never saved. No current
  // value is stored, so with no usable row the current figure counts as 0.
  return M{{"id", id}, {"display", display}, {"valuetype", valueType}, {"previousvalue", previous}, {"updateddate", Value(updated)}};
}

// The key metrics are embedded in the category's own document; their values live apart in
// BusinessMetricsData and are joined by bmid.
M Category(int id, const std::string& idx, const std::string& name, const std::vector<M>& metrics) {
  List l;
  for (const M& m : metrics) l.push_back(Value(m));
  return M{{"_id", id}, {"idx", idx}, {"name", name}, {"businessmetric", Value(l)}};
}

M ValueRow(const std::string& bmid, const Time& period, double actual, const Time& updated = Time::Date(2026, 5, 1),
           const std::string& region = "GLOBAL", const std::string& country = "GLOBAL", int64_t year = 2026) {
  // The year is a field of its own and is not derived from the period, which lets a case store
  // year 0 with a period in 2026. A fresh _id per row allows several rows of the same metric and
  // period.
  return M{{"_id", Value(toolkit::ObjectId::New())}, {"bmid", bmid}, {"period", Value(period)}, {"year", year},
           {"actual", actual}, {"updateddate", Value(updated)}, {"region", region}, {"country", country}};
}

M MilestoneOf(const std::string& name, const Time& start, const Time& end) {
  return M{{"Name", name}, {"StartDate", Value(start)}, {"EndDate", Value(end)}};
}

M InitiativeOf(const std::string& type, const std::string& lifeCycle, const std::vector<M>& milestones,
               bool setAsComplete = false) {
  List l;
  for (const M& m : milestones) l.push_back(Value(m));
  // The initiative's own dates reach 100 days to either side of the clock. Its finish therefore
  // never completes it by itself, and a test decides the outcome through milestones, the flag or a
  // FinishDate of its own.
  M r{{"_id", Value(toolkit::ObjectId::New())}, {"type", type}, {"SetAsComplete", setAsComplete},
      {"StartDate", Value(DaysFromNow(-100))}, {"FinishDate", Value(DaysFromNow(100))}, {"Milestones", Value(l)}};
  // With an empty argument the field is left out altogether, not stored as an empty text.
  if (!lifeCycle.empty()) r.Set("LifeCycleId", Value(lifeCycle));
  return r;
}

class SummaryTest : public DashboardTest {
 protected:
  M Data() {
    // Logs in anew on each call, so the rows inserted just before are read by a fresh session. The
    // checks are EXPECTs because the method returns a value.
    Browser b = Login("dglobal");
    Answer a = Numeric(Post(b, kGetData, ""));
    EXPECT_EQ(a.status, 200) << a.body;
    EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
    EXPECT_EQ(a.json.AsM().GetString("Message"), "") << a.body;
    return a.json.AsM().Get("Data").AsM();
  }
  static int64_t At(const M& data, const char* map, const char* key) { return data.Get(map).AsM().Get(key).Int(); }
};

TEST_F(SummaryTest, NoCategoriesGiveZerosAndStillEveryGeographyRowWithGlobalLast) {
  // SG goes in before KE, and the answer must keep that order, which is not the alphabetical one.
  // GLOBAL has no Region row at all, yet it must appear as the third and last entry.
  Insert("Region", M{{"_id", Value(toolkit::ObjectId::New())}, {"Country", "SG"}, {"Major_Region", "ASA"}});
  Insert("Region", M{{"_id", Value(toolkit::ObjectId::New())}, {"Country", "KE"}, {"Major_Region", "AME"}});
  Insert("MasterLifeCycle", M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "LC1"}, {"Name", "Acquire"}});
  const M d = Data();
  EXPECT_EQ(d.Get("Summary").Len(), 0u);
  EXPECT_EQ(d.Get("Initiatives").Int(), 0);
  EXPECT_EQ(d.Get("Metrics").Int(), 0);
  for (const char* k : {"Red", "Amber", "Green"}) EXPECT_EQ(At(d, "MetricStatus", k), 0) << k;
  for (const char* k : {"Improved", "Declined", "Unchanged"}) EXPECT_EQ(At(d, "MetricDirection", k), 0) << k;
  // Asserted before the first item is taken, since indexing an empty list would be undefined.
  ASSERT_EQ(d.Get("ClientLifeCycle").Len(), 1u);
  const M lc = d.Get("ClientLifeCycle").Items()[0].AsM();
  EXPECT_EQ(lc.GetString("LifeCycle"), "Acquire");
  EXPECT_EQ(lc.Get("CBLead").Int(), 0);
  EXPECT_EQ(lc.Get("BankWide").Int(), 0);
  const List geo = d.Get("NumberOfMetric").Items();
  ASSERT_EQ(geo.size(), 3u) << toolkit::Jsonify(d.Get("NumberOfMetric"));
  EXPECT_EQ(geo[0].AsM().GetString("Country"), "SG");
  EXPECT_EQ(geo[0].AsM().GetString("MajorRegion"), "ASA");
  EXPECT_EQ(geo[1].AsM().GetString("Country"), "KE");
  EXPECT_EQ(geo[2].AsM().GetString("Country"), "GLOBAL");
  EXPECT_EQ(geo[2].AsM().GetString("MajorRegion"), "GLOBAL");
  for (const Value& g : geo)
    for (const char* k : {"RED", "AMBER", "GREEN"}) EXPECT_EQ(g.AsM().Get(k).Int(), 0) << k;
}

// One key metric with its rows: the status it counts as and its direction.
struct MetricCase {
  const char* name;
  M metric;
  std::vector<M> rows;
  // One of Red, Amber, Green or None, the last being a tally of its own for metrics that have no
  // colour.
  const char* status;
  const char* direction;
};

// The status and the direction are judged independently. The word is matched by exact lower case,
// and the other spellings tried here count green. The direction compares a current figure with a
// previous one and is turned round by the valuetype: 0 against 5 is Declined when higher is better
// and Improved when lower is better.
TEST_F(SummaryTest, StatusWordsAndTheLatestValueRuleOneMetricAtATime) {
  const Time may = Time::Date(2026, 5, 1), april = Time::Date(2026, 4, 1);
  // The save time and a row's update are compared by whole seconds. A row at 9:30:00.7 is not
  // newer than this save, so its 9 is not used and 0 against 3 gives Declined. A row at 9:30:01 is
  // newer, and 9 against 3 gives Improved.
  const Time saved = Time::Date(2026, 5, 10, 9, 30, 0);
  // Each stored previous value is chosen so that a wrong source changes the result. In the last
  // case 6 against April's 8 is Improved, while 6 against the stored 0 would be Declined. With two
  // rows in May, 7 against 7 is Unchanged, and using either April's 100 or the stored 50 would
  // show a change. The year 0 row would give Improved if its 9 were used.
  const std::vector<MetricCase> cases = {
      {"capital Red counts green", Metric("BM1", "Red"), {}, "Green", "Unchanged"},
      {"exact red", Metric("BM1", "red"), {}, "Red", "Unchanged"},
      {"exact amber", Metric("BM1", "amber"), {}, "Amber", "Unchanged"},
      {"AMBER counts green", Metric("BM1", "AMBER"), {}, "Green", "Unchanged"},
      // No status word: no colour at all, not a green no figure gave.
      {"no status word counts in no colour", Metric("BM1", ""), {}, "None", "Unchanged"},
      {"no rows, higher is better", Metric("BM1", "green", 1, 5), {}, "Green", "Declined"},
      {"no rows, lower is better", Metric("BM1", "green", 0, 5), {}, "Green", "Improved"},
      {"never saved, one row against the stored previous", Metric("BM1", "", 1, 3), {ValueRow("BM1", may, 9)}, "None", "Improved"},
      {"saved in the same second as its latest row", Metric("BM1", "", 1, 3, saved),
       {ValueRow("BM1", may, 9, saved.Add(toolkit::Duration{700 * toolkit::Duration::Millisecond}))}, "None", "Declined"},
      {"row updated a second after the save", Metric("BM1", "", 1, 3, saved),
       {ValueRow("BM1", may, 9, saved.Add(toolkit::Duration{toolkit::Duration::Second}))}, "None", "Improved"},
      {"saved after its latest row", Metric("BM1", "", 0, 3, saved), {ValueRow("BM1", may, 9, Time::Date(2026, 5, 2))},
       "None", "Improved"},
      {"a row of year 0 is not used", Metric("BM1", "", 1, 3), {ValueRow("BM1", may, 9, may, "GLOBAL", "GLOBAL", 0)},
       "None", "Declined"},
      {"two rows of the latest period compare their actuals", Metric("BM1", "", 1, 50),
       {ValueRow("BM1", april, 100), ValueRow("BM1", may, 7, may, "ASA", "SG"), ValueRow("BM1", may, 7, may, "AME", "KE")},
       "None", "Unchanged"},
      {"the latest row against the one before", Metric("BM1", "", 0, 0),
       {ValueRow("BM1", april, 8), ValueRow("BM1", may, 6)}, "None", "Improved"},
  };
  for (const MetricCase& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases use the id BM1 within one test, so rows left from the case before would enter the
    // latest-value rule of the next.
    Clear("BusinessDriverL1");
    Clear("BusinessMetricsData");
    Insert("BusinessDriverL1", Category(1, "SC1", "Growth", {c.metric}));
    for (const M& r : c.rows) Insert("BusinessMetricsData", r);
    const M d = Data();
    // The expected bool compares as 1 or 0. With a single metric stored, exactly the named status
    // has to count 1 and the other three 0.
    for (const char* k : {"Red", "Amber", "Green", "None"}) EXPECT_EQ(At(d, "MetricStatus", k), std::string(k) == c.status) << k;
    for (const char* k : {"Improved", "Declined", "Unchanged"})
      EXPECT_EQ(At(d, "MetricDirection", k), std::string(k) == c.direction) << k;
  }
}

TEST_F(SummaryTest, CategoriesCountTheirMetricsAndTheirInitiativesOnly) {
  Insert("BusinessDriverL1", Category(2, "SC2", "Service", {Metric("BM2", "red"), Metric("BM3", "amber")}));
  Insert("BusinessDriverL1", Category(1, "SC1", "Growth", {Metric("BM1", "green")}));
  // SC9 belongs to no category and "sc1" differs in case from SC1; neither may be counted. SC1
  // gets two, SC2 one, and the total is 3 out of the five stored.
  for (const char* sc : {"SC1", "SC1", "SC2", "SC9", "sc1"}) {
    M r = InitiativeOf("CBLED", "", {});
    r.Set("SCCategory", Value(sc));
    Insert("Initiative", r);
  }
  const M d = Data();
  const List s = d.Get("Summary").Items();
  ASSERT_EQ(s.size(), 2u);
  // The collection's order, no sort.
  EXPECT_EQ(s[0].AsM().GetString("Name"), "Service");
  EXPECT_EQ(s[0].AsM().Get("Metrics").Int(), 2);
  EXPECT_EQ(s[0].AsM().Get("Initiatives").Int(), 1);
  EXPECT_EQ(s[1].AsM().GetString("Name"), "Growth");
  EXPECT_EQ(s[1].AsM().Get("Initiatives").Int(), 2);
  // The totals are the sums over the categories: 1 + 2 initiatives and 2 + 1 metrics.
  EXPECT_EQ(d.Get("Initiatives").Int(), 3);
  EXPECT_EQ(d.Get("Metrics").Int(), 3);
  EXPECT_EQ(At(d, "MetricStatus", "Red"), 1);
  EXPECT_EQ(At(d, "MetricStatus", "Amber"), 1);
  EXPECT_EQ(At(d, "MetricStatus", "Green"), 1);
}

TEST_F(SummaryTest, TheGeographyTallyCountsTheMetricsWithRowsOfTheRowsRegionAndCountry) {
  Insert("Region", M{{"_id", Value(toolkit::ObjectId::New())}, {"Country", "SG"}, {"Major_Region", "ASA"}});
  Insert("Region", M{{"_id", Value(toolkit::ObjectId::New())}, {"Country", "HK"}, {"Major_Region", "ASA"}});
  Insert("BusinessDriverL1", Category(1, "SC1", "Growth",
                                      {Metric("BM1", "red"), Metric("BM2", "amber"), Metric("BM3", "green"),
                                       Metric("BM4", "red"), Metric("BM5", "amber")}));
  const Time may = Time::Date(2026, 5, 1);
  // Each of the three metrics gets a row in May and one in April for the same place. A tally of
  // rows instead of metrics would show 2 per colour for SG.
  for (const char* bm : {"BM1", "BM2", "BM3"}) {
    Insert("BusinessMetricsData", ValueRow(bm, may, 1, may, "ASA", "SG"));
    Insert("BusinessMetricsData", ValueRow(bm, Time::Date(2026, 4, 1), 1, may, "ASA", "SG"));  // counted once
  }
  Insert("BusinessMetricsData", ValueRow("BM4", may, 1, may, "AME", "HK"));  // another region's row
  Insert("BusinessMetricsData", ValueRow("BM5", may, 1, may, "GLOBAL", "GLOBAL"));
  const List geo = Data().Get("NumberOfMetric").Items();
  ASSERT_EQ(geo.size(), 3u);
  // Gives the three colours in the fixed order red, amber, green, so that one comparison covers a
  // whole geography row.
  auto counts = [](const Value& g) {
    const M m = g.AsM();
    return std::vector<int64_t>{m.Get("RED").Int(), m.Get("AMBER").Int(), m.Get("GREEN").Int()};
  };
  EXPECT_EQ(geo[0].AsM().GetString("Country"), "SG");
  EXPECT_EQ(counts(geo[0]), (std::vector<int64_t>{1, 1, 1}));
  EXPECT_EQ(geo[1].AsM().GetString("Country"), "HK");
  // BM4's row names HK but with region AME, while the Region collection puts HK in ASA. Region and
  // country must both match, so its red is counted nowhere, not even under GLOBAL.
  EXPECT_EQ(counts(geo[1]), (std::vector<int64_t>{0, 0, 0}));
  EXPECT_EQ(geo[2].AsM().GetString("Country"), "GLOBAL");
  // Only BM5's row is stored as GLOBAL. The entry is not a sum over the countries, which would
  // also hold SG's three metrics.
  EXPECT_EQ(counts(geo[2]), (std::vector<int64_t>{0, 1, 0}));
}

// A key metric without its own status word takes the colour published for the whole bank: of its
// latest year, the latest month with an actual; without any, it counts in no colour.
TEST_F(SummaryTest, AMetricWithoutAWordTakesItsLatestPublishedColour) {
  Insert("BusinessDriverL1", Category(1, "SC1", "Growth", {Metric("BM1", ""), Metric("BM2", ""), Metric("BM3", ""),
                                                           Metric("BM4", "red")}));
  // Builds one published row of a metric and year. Each listed month sets two lower-case fields,
  // for "Mar" the colour in "mar" and the flag in "hasactualmar"; a month that is not listed has
  // neither.
  auto status = [](const std::string& bm, int64_t year, const std::string& country, const std::string& fx,
                   std::vector<std::pair<const char*, const char*>> months) {
    M r{{"_id", Value(toolkit::ObjectId::New())}, {"bmid", Value(bm)}, {"country", Value(country)}, {"fx", Value(fx)},
        {"year", Value(year)}};
    for (const auto& [month, colour] : months) {
      r.Set(toolkit::LowerText(month), Value(std::string(colour)));
      r.Set("hasactual" + toolkit::LowerText(month), Value(true));
    }
    return r;
  };
  // For BM1 the year is chosen first and the month second: 2026 beats 2025, then March beats
  // February. December of 2025 is the later month name, and its row is inserted last, so picking
  // by month or by insertion would give red instead of amber.
  Insert("BusinessMetricsRAGData", status("BM1", 2026, "GLOBAL", "constant", {{"Feb", "green"}, {"Mar", "amber"}}));
  Insert("BusinessMetricsRAGData", status("BM1", 2025, "GLOBAL", "constant", {{"Dec", "red"}}));  // an earlier year
  Insert("BusinessMetricsRAGData", status("BM2", 2026, "SG", "constant", {{"Mar", "red"}}));      // a country's
  Insert("BusinessMetricsRAGData", status("BM2", 2026, "GLOBAL", "respective", {{"Mar", "red"}}));  // another FX
  Insert("BusinessMetricsRAGData", status("BM4", 2026, "GLOBAL", "constant", {{"Mar", "green"}}));  // its own word wins
  const M d = Data();
  EXPECT_EQ(At(d, "MetricStatus", "Amber"), 1);  // BM1: March of 2026
  EXPECT_EQ(At(d, "MetricStatus", "Red"), 1);    // BM4
  // A green here would mean that BM1 took February or that BM4's own red gave way to its published
  // green.
  EXPECT_EQ(At(d, "MetricStatus", "Green"), 0);
  // BM2 has rows, but one is for a single country and the other under another fx; BM3 has none.
  // Both end in None rather than in a default colour.
  EXPECT_EQ(At(d, "MetricStatus", "None"), 2);   // BM2 and BM3
}

TEST_F(SummaryTest, LifeCyclesAndTheCompletionRuleAtTheFixedClock) {
  Insert("MasterLifeCycle", M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "LC1"}, {"Name", "Acquire"}});
  Insert("MasterLifeCycle", M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "LC2"}, {"Name", "Retain"}});
  // Completed: set as complete; one named milestone ended two days ago; three equal named milestones
  // ended two days ago (weights of a third add up to just below 1); a milestone ending within the day.
  Insert("Initiative", InitiativeOf("CBLED", "LC1", {}, true));
  // The finish date of this and the following initiatives is still 100 days ahead, so the ended
  // milestones alone must complete them.
  Insert("Initiative", InitiativeOf("BANKWIDE", "LC1", {MilestoneOf("Go", DaysFromNow(-12), DaysFromNow(-2))}));
  Insert("Initiative", InitiativeOf("CBLED", "", {MilestoneOf("A", DaysFromNow(-32), DaysFromNow(-22)),
                                                   MilestoneOf("B", DaysFromNow(-22), DaysFromNow(-12)),
                                                   MilestoneOf("C", DaysFromNow(-12), DaysFromNow(-2))}));
  Insert("Initiative", InitiativeOf("BANKWIDE", "LC1", {MilestoneOf("Go", DaysFromNow(-10), DaysFromNow(0.5))}));
  // Active: 10 and 30 days, the second half-way (62.5); all milestones unnamed; another kind of type.
  Insert("Initiative", InitiativeOf("CBLED", "LC1", {MilestoneOf("First", DaysFromNow(-25), DaysFromNow(-15)),
                                                      MilestoneOf("Second", DaysFromNow(-15), DaysFromNow(15))}));
  // Its only milestone ended 20 days ago but has no name, so it adds nothing to the progress and
  // the initiative stays active.
  Insert("Initiative", InitiativeOf("CBLED", "LC1", {MilestoneOf("", DaysFromNow(-30), DaysFromNow(-20))}));
  Insert("Initiative", InitiativeOf("Non-ITO", "LC2", {MilestoneOf("", DaysFromNow(-30), DaysFromNow(-20))}));
  const M d = Data();
  const List lc = d.Get("ClientLifeCycle").Items();
  ASSERT_EQ(lc.size(), 2u);
  EXPECT_EQ(lc[0].AsM().GetString("LifeCycle"), "Acquire");
  // CBLED with LC1 are the one set complete, the half-way one and the one with the unnamed
  // milestone. BANKWIDE with LC1 are the two single "Go" milestones.
  EXPECT_EQ(lc[0].AsM().Get("CBLead").Int(), 3);
  EXPECT_EQ(lc[0].AsM().Get("BankWide").Int(), 2);
  EXPECT_EQ(lc[1].AsM().GetString("LifeCycle"), "Retain");
  // LC2 holds one initiative, but its type is neither of the two counted, so the row stands with
  // zeros.
  EXPECT_EQ(lc[1].AsM().Get("CBLead").Int(), 0);
  EXPECT_EQ(lc[1].AsM().Get("BankWide").Int(), 0);
  // Four CBLED initiatives are stored, yet 3 are counted: the one without a life cycle is left
  // out, so these two figures equal the sums over the life cycle rows.
  EXPECT_EQ(At(d, "InitiativeComparison", "CBLed"), 3);
  EXPECT_EQ(At(d, "InitiativeComparison", "BankWide"), 2);
  // Completed and Active do cover all seven, 4 + 3, including the initiative without a life cycle
  // and the one of another type.
  EXPECT_EQ(At(d, "InitiativeComparison", "Completed"), 4);
  EXPECT_EQ(At(d, "InitiativeComparison", "Active"), 3);
  // Of the four, only the first was set complete: the three others are past their dates, shown apart.
  EXPECT_EQ(At(d, "InitiativeComparison", "Overdue"), 3);
}

TEST(DashboardCompletion, OverdueIsCompletedByItsDatesButNotSetComplete) {
  // The clock is handed to the rule as an argument, so these checks call it directly and need
  // neither the server nor stored rows.
  const Time now = Now();
  // The register's own progress and status say nothing here: only the dates and the flag count.
  auto pastFinish = [](bool setAsComplete) {
    // There are no milestones, so the outcome hangs on the finish date three days back and on the
    // flag. The 60 percent and "Amber" set below would suggest unfinished work if the rule read
    // them.
    M r = InitiativeOf("CBLED", "", {}, setAsComplete);
    r.Set("FinishDate", Value(DaysFromNow(-3)));
    r.Set("ProgressCompletion", Value(60.0));
    r.Set("ProgramStatus", Value("Amber"));
    return r;
  };
  const M overdue = pastFinish(false), setComplete = pastFinish(true);
  // 12 of its 15 days have passed, which is 80 percent and not enough.
  M running = InitiativeOf("CBLED", "", {MilestoneOf("Go", DaysFromNow(-12), DaysFromNow(3))});
  M milestonesPassed = InitiativeOf("CBLED", "", {MilestoneOf("Go", DaysFromNow(-12), DaysFromNow(-2))});
  // Both flags are given for each case because overdue is a part of completed, not its opposite:
  // the set-complete initiative is the one that is completed without being overdue.
  struct Case {
    const char* name;
    M initiative;
    bool completed, overdue;
  } cases[] = {{"finish passed at 60 %", overdue, true, true},
               {"set complete", setComplete, true, false},
               {"still running", running, false, false},
               {"every milestone ended", milestonesPassed, true, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(appshared::SummaryCompleted(c.initiative, now), c.completed) << c.name;
    EXPECT_EQ(appshared::SummaryOverdue(c.initiative, now), c.overdue) << c.name;
  }
  const appshared::SummaryCompletion n =
      appshared::CountCompletion(std::vector<M>{overdue, setComplete, running, milestonesPassed}, now);
  // Overdue initiatives are included in this figure: the passed finish, the flag and the ended
  // milestone make 3, and 2 of them are overdue.
  EXPECT_EQ(n.Completed, 3);
  EXPECT_EQ(n.Overdue, 2);
}

TEST(DashboardCompletion, TheRuleCaseByCase) {
  namespace db = rudev::controllers::dashboard;
  const Time now = Now();
  // The flag stays false and the finish lies 100 days ahead, so the milestones given are what
  // decides.
  auto with = [](std::vector<M> ms) { return InitiativeOf("CBLED", "LC1", ms); };
  EXPECT_TRUE(db::IsCompleted(InitiativeOf("CBLED", "", {}, true), now));
  EXPECT_TRUE(db::IsCompleted(with({MilestoneOf("Go", DaysFromNow(-12), DaysFromNow(-2))}), now));
  EXPECT_FALSE(db::IsCompleted(with({MilestoneOf("Go", DaysFromNow(-12), DaysFromNow(3))}), now));
  EXPECT_TRUE(db::IsCompleted(with({MilestoneOf("A", DaysFromNow(-32), DaysFromNow(-22)),
                                    MilestoneOf("B", DaysFromNow(-22), DaysFromNow(-12)),
                                    MilestoneOf("C", DaysFromNow(-12), DaysFromNow(-2))}),
                              now));
  // The same dates as the completed "Go" above; only the empty name differs, and it takes the
  // milestone out of the reckoning.
  EXPECT_FALSE(db::IsCompleted(with({MilestoneOf("", DaysFromNow(-12), DaysFromNow(-2))}), now));
  // Without milestones: the finish passed completes; start and finish on one future instant do not.
  M done = InitiativeOf("CBLED", "", {});
  done.Set("FinishDate", Value(DaysFromNow(-1)));
  EXPECT_TRUE(db::IsCompleted(done, now));
  M point = InitiativeOf("CBLED", "", {});
  // The span has no length, so a share of elapsed time would have zero as its divisor; the result
  // must still be "not completed", as the instant is five days ahead.
  point.Set("StartDate", Value(DaysFromNow(5)));
  point.Set("FinishDate", Value(DaysFromNow(5)));
  EXPECT_FALSE(db::IsCompleted(point, now));
}

TEST_F(SummaryTest, AFailingValueReadOfTheTallyFailsTheRequestAndOfTheLatestRuleOnlyZeroesValues) {
  // One category with one metric, so that the request reads BusinessMetricsData in a known
  // sequence: first for the latest-value rule, then for the geography tally. The numbers given to
  // FailNth depend on this order and must change if a read is added or moved.
  Insert("BusinessDriverL1", Category(1, "SC1", "Growth", {Metric("BM1", "red", 1, 3)}));
  Insert("BusinessMetricsData", ValueRow("BM1", Time::Date(2026, 5, 1), 9));
  Browser b = Login("dglobal");
  {
    failing_store::FailOperations fail(failing_store::FailNth("READ", "BusinessMetricsData", 2));
    Answer a = Numeric(Post(b, kGetData, ""));
    // The whole answer fails and Data is nil; the counts already worked out are not handed over in
    // part.
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
    EXPECT_EQ(a.json.AsM().GetString("Message"), "injected failure") << a.body;
    EXPECT_TRUE(a.json.AsM().Get("Data").IsNil()) << a.body;
  }
  {
    failing_store::FailOperations fail(failing_store::FailNth("READ", "BusinessMetricsData", 1));
    Answer a = Numeric(Post(b, kGetData, ""));
    ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
    const M d = a.json.AsM().Get("Data").AsM();
    // With the row read properly, 9 against 3 would be Improved. Declined therefore proves that
    // the failed read left the current value at 0 without ending the request.
    EXPECT_EQ(At(d, "MetricDirection", "Declined"), 1) << a.body;  // current 0 against the stored 3
    // The last entry is GLOBAL, the place of the stored row. Its red shows that the second read
    // went through after the first had failed.
    EXPECT_EQ(d.Get("NumberOfMetric").Items().back().AsM().Get("RED").Int(), 1) << a.body;
  }
  // One collection fails per pass, the injection object living for a single turn of the loop, so
  // each of the four is shown to end the answer by itself.
  for (const char* table : {"BusinessDriverL1", "Initiative", "MasterLifeCycle", "Region"}) {
    failing_store::FailOperations fail(failing_store::FailEvery("READ", table));
    Answer a = Numeric(Post(b, kGetData, ""));
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << table << " " << a.body;
  }
}

TEST_F(SummaryTest, WithoutALoginOrARudevRoleNothingIsRead) {
  Insert("BusinessDriverL1", Category(1, "SC1", "Growth", {Metric("BM1", "red")}));
  // A read would fail with the injected text; the gate answers before any.
  failing_store::FailOperations fail(failing_store::FailEvery("READ", "BusinessDriverL1"));
  Browser anonymous;
  Answer a = Numeric(Post(anonymous, kGetData, ""));
  // The caller without a login gets a redirect status, but the body is still the usual JSON
  // failure.
  EXPECT_EQ(a.status, 307) << a.body;
  EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
  EXPECT_EQ(a.body.find("injected"), std::string::npos) << a.body;
  // The injection is still in force here. It touches reads of BusinessDriverL1 only, so this login
  // works and the refusal below comes from the role.
  Browser other = Login("cid");
  Answer b = Numeric(Post(other, kGetData, ""));
  EXPECT_TRUE(b.json.AsM().Get("IsError").Bool()) << b.body;
  EXPECT_EQ(b.json.AsM().GetString("Message"), "Access denied") << b.body;
}

}  // namespace
}  // namespace rudev_dashboard_test
