// web-cb's dashboard summary over HTTP with the embedded store and the dashboard's clock injected: the
// latest period, the status counts, the categories, the life cycles, the completion rule, the counts by
// country and major region, the empty store and the failed reads; beside it the shared rules the
// summary applies (the completion rule, the "GLOBAL" filter value).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "apps/shared/dashboard_completion.h"
#include "apps/shared/global_value.h"
#include "apps/web-cb/controllers/base/base_helpers.h"
#include "apps/web-cb/controllers/dashboard/dashboard_controller.h"
#include "dalven/query.h"
#include "failing_store/failing_store.h"
#include "toolkit/convert.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "webcb_controllers/fixture.h"

namespace webcb_controllers_test {
namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Time;
using toolkit::Value;

Time Day(int y, int m, int d, int h = 0) { return Time::Date(y, m, d, h); }

// A number of a JSON answer.
int64_t N(const Value& v) { return toolkit::ToInt(v, "RoundAuto"); }

// A metric value row of the live values.
M ValueRow(const std::string& bmid, const std::string& country, const std::string& major, const std::string& rag,
           const Time& period, Value actual = Value(int64_t{5})) {
  // The default of 5 is an ordinary reported value. Cases that need a row without a usable value
  // pass their own actual.
  return M{{"bmid", bmid}, {"country", country}, {"majorregion", major}, {"rag", rag},
           {"period", Value(period)}, {"actualytd", actual}};
}

// A category with its key metrics (id, direction).
M Category(int id, const std::string& idx, const std::string& name,
           const std::vector<std::pair<std::string, int>>& metrics) {
  // The metrics are nested in the category's document, each with its direction, so the category
  // rows alone decide which metrics the summary counts.
  List list;
  for (const auto& [mid, direction] : metrics)
    list.push_back(Value(M{{"id", mid}, {"metricdirection", Value(int64_t{direction})}}));
  return M{{"_id", id}, {"idx", idx}, {"name", name}, {"businessmetric", Value(list)}};
}

// Cases run the real route: rows are inserted straight into the server's store, a signed-in reader
// posts to getdata, and the answer is read back as JSON. The clock is now_, so no result depends
// on the day the test runs.
class DashboardData : public ServerTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    // The suite can be set up more than once in a process, for example with --gtest_repeat. The
    // flag keeps the row with the fixed id "data-dash" and the two accounts from being added
    // again.
    static bool once = false;
    if (once) return;
    once = true;
    // Read in the region scope alone is what lets CB_DATA open the dashboard. CB_NODASH gets no
    // row, so its account can sign in but has no right.
    InsertAcl("acl_accessibility", M{{"_id", "data-dash"}, {"roleid", "CB_DATA"}, {"accessid", "DASHBOARD"},
                                     {"allowstatus", true}, {"region", M{{"read", true}}},
                                     {"url", "/dashboard/default"}, {"index", 1}});
    AddAccount("datareader", {"CB_DATA"});
    AddAccount("datanone", {"CB_NODASH"});
  }
  void SetUp() override {
    ServerTest::SetUp();
    // The lambda holds this and reads now_ at each call, so a case moves the clock by assigning
    // now_ without setting it again.
    webcb::controllers::dashboard::SetDashboardClock([this] { return now_; });
    // The fixture's fresh store holds the demonstration data; every case starts from empty collections.
    for (const char* t : {"BusinessMetricsData", "Initiative", "Region", "MasterLifeCycle"}) Clear(t);
    // The category collections are one per year. The cases set the clock in 2024 and 2025, and the
    // list has 2023 as well, the year before the earliest.
    for (int year : {2023, 2024, 2025}) Clear(webcb::controllers::SCTableName(year, "BusinessDriverL1"));
  }
  void TearDown() override {
    // Removed before the fixture object goes away, since the clock would otherwise call through a
    // dangling this.
    webcb::controllers::dashboard::SetDashboardClock(nullptr);
    ServerTest::TearDown();
  }

  static void Clear(const std::string& table) {
    // A delete without a filter empties the whole collection.
    auto q = base_->Ctx->Connection->NewQuery()->From(table)->Delete();
    ASSERT_FALSE(q->Exec());
    q->Close();
  }
  static void Insert(const std::string& table, const M& doc) {
    auto q = base_->Ctx->Connection->NewQuery()->From(table)->Insert();
    ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}}));
    q->Close();
  }
  void Categories(const std::vector<M>& docs) {
    // The collection's year comes from now_, so a case that moves the clock has to do so before it
    // calls this.
    for (const M& d : docs) Insert(webcb::controllers::SCTableName(now_.Year(), "BusinessDriverL1"), d);
  }

  // The answer of getdata for the reader; fails when it is no ResultInfo.
  M Data(bool expectError = false) {
    // Signs in afresh, posts and returns the answer's "Data". The whole answer stays in last_ for
    // checks on "Message". When "Data" is no map, an empty one is returned, so later lookups fail
    // as plain comparisons.
    Browser b = Login("datareader");
    Answer a = Post(b, "/web-cb/dashboard/getdata", "{}");
    EXPECT_EQ(a.status, 200) << a.body;
    if (!a.json.IsMap()) {
      ADD_FAILURE() << a.body;
      return M();
    }
    EXPECT_EQ(a.json.AsM().Get("IsError").Bool(), expectError) << a.body;
    last_ = a.json.AsM();
    return a.json.AsM().Get("Data").IsMap() ? a.json.AsM().Get("Data").AsM() : M();
  }

  // The rows of a count list as "Country|MajorRegion RED AMBER GREEN", sorted.
  static std::vector<std::string> CountRows(const Value& list) {
    std::vector<std::string> out;
    // A value of the wrong type becomes a row of its own, so the comparison fails and shows what
    // came instead of looking like an empty list.
    if (!list.IsList()) return {"not a list: " + toolkit::Jsonify(list)};
    for (const Value& v : list.Items()) {
      const M m = v.AsM();
      out.push_back(m.GetString("Country") + "|" + m.GetString("MajorRegion") + " " +
                    std::to_string(N(m.Get("RED"))) + " " + std::to_string(N(m.Get("AMBER"))) + " " +
                    std::to_string(N(m.Get("GREEN"))));
    }
    // Sorting takes the order of the answer out of the comparison: these cases fix which rows
    // there are, not their sequence.
    std::sort(out.begin(), out.end());
    return out;
  }
  static int64_t At(const M& data, const char* key, const char* field) { return N(data.Get(key).AsM().Get(field)); }

  Time now_ = Day(2024, 6, 15, 12);
  M last_;
};

TEST_F(DashboardData, TheLatestPeriodIsTheNewestMonthWithAReportedValue) {
  struct Case {
    const char* what;
    Time now;
    std::vector<M> values;
    int64_t red, amber, green;
  };
  // The counts come from one month only. In the first case June has a zero, a marker value and a
  // row without status, so May is taken: 1 red and 1 amber. In January 2025 it is December 2024
  // with 2 greens, and November's red is left out. In the last, "Red" and "blue" count nowhere
  // because the status words are matched in lower case.
  const Case cases[] = {
      {"the newest month holds only zero, marker and status-less values",
       Day(2024, 6, 15),
       {ValueRow("BM1", "A", "AME", "red", Day(2024, 5, 1)), ValueRow("BM1", "A", "AME", "amber", Day(2024, 5, 1)),
        ValueRow("BM1", "A", "AME", "green", Day(2024, 6, 1), Value(int64_t{0})),
        ValueRow("BM1", "B", "AME", "green", Day(2024, 6, 1), Value(int64_t{130895111188})),
        ValueRow("BM1", "C", "AME", "", Day(2024, 6, 1))},
       1, 1, 0},
      {"in January the previous year's last month",
       Day(2025, 1, 10),
       {ValueRow("BM1", "A", "AME", "green", Day(2024, 12, 1)), ValueRow("BM1", "B", "AME", "green", Day(2024, 12, 1)),
        ValueRow("BM1", "A", "AME", "red", Day(2024, 11, 1))},
       0, 0, 2},
      {"red 5 and green 3, other status words ignored",
       Day(2024, 6, 15),
       {ValueRow("BM1", "A", "AME", "red", Day(2024, 6, 1)), ValueRow("BM2", "A", "AME", "red", Day(2024, 6, 1)),
        ValueRow("BM3", "A", "AME", "red", Day(2024, 6, 1)), ValueRow("BM4", "A", "AME", "red", Day(2024, 6, 1)),
        ValueRow("BM5", "A", "AME", "red", Day(2024, 6, 1)), ValueRow("BM1", "B", "AME", "green", Day(2024, 6, 1)),
        ValueRow("BM2", "B", "AME", "green", Day(2024, 6, 1)), ValueRow("BM3", "B", "AME", "green", Day(2024, 6, 1)),
        ValueRow("BM4", "B", "AME", "Red", Day(2024, 6, 1)), ValueRow("BM5", "B", "AME", "blue", Day(2024, 6, 1))},
       5, 0, 3},
  };
  for (const Case& c : cases) {
    // Run again for each entry so that every one starts from emptied collections; rows of the
    // entry before would otherwise add to the counts.
    SetUp();
    now_ = c.now;
    // The categories are the new year's: one metric, so the country counts show the period too.
    Categories({Category(1, "BD1", "Growth", {{"BM1", 1}})});
    Insert("Region", M{{"Country", "A"}, {"Major_Region", "AME"}});
    for (const M& v : c.values) Insert("BusinessMetricsData", v);
    M data = Data();
    EXPECT_EQ(At(data, "MetricStatus", "Red"), c.red) << c.what;
    EXPECT_EQ(At(data, "MetricStatus", "Amber"), c.amber) << c.what;
    EXPECT_EQ(At(data, "MetricStatus", "Green"), c.green) << c.what;
    // With the clock in January 2025 the values are those of December 2024, but the categories
    // still come from the 2025 collection, the one Categories filled.
    EXPECT_EQ(data.Get("Summary").Len(), 1u) << c.what << ": the current year's categories";
  }
}

TEST_F(DashboardData, CategoriesCountTheirMetricsDirectionsAndInitiatives) {
  // Direction 0 is unchanged, 1 improved and 2 declined. Over both categories that gives BM1
  // unchanged, BM2 and BM5 improved and BM4 declined. BM3 with direction 3 is in none of them, so
  // the directions add up to 4 while Metrics is 5.
  Categories({Category(1, "BD1", "Growth", {{"BM1", 0}, {"BM2", 1}, {"BM3", 3}}),
              Category(2, "BD2", "Efficiency", {{"BM4", 2}, {"BM5", 1}})});
  // BD1 has two initiatives and BD2 one. BD9 is no category of the year, which makes the total 3
  // and not 4.
  for (const char* c : {"BD1", "BD1", "BD2", "BD9"}) Insert("Initiative", M{{"SCCategory", c}, {"SetAsComplete", true}});
  M data = Data();
  EXPECT_EQ(N(data.Get("Metrics")), 5);
  EXPECT_EQ(N(data.Get("Initiatives")), 3) << "an initiative of no current category is in no count";
  EXPECT_EQ(At(data, "MetricDirection", "Unchanged"), 1);
  EXPECT_EQ(At(data, "MetricDirection", "Improved"), 2);
  EXPECT_EQ(At(data, "MetricDirection", "Declined"), 1) << "direction 3 counts in Metrics only";
  const List summary = data.Get("Summary").Items();
  ASSERT_EQ(summary.size(), 2u);
  EXPECT_EQ(summary[0].AsM().GetString("Name"), "Growth");
  EXPECT_EQ(N(summary[0].AsM().Get("Metrics")), 3);
  EXPECT_EQ(N(summary[0].AsM().Get("Initiatives")), 2);
  EXPECT_EQ(N(summary[1].AsM().Get("Initiatives")), 1);
}

TEST_F(DashboardData, LifeCyclesInTextOrderOfTheirIdsWithTheirTwoTypes) {
  // The ids are neither saved in text order nor in numeric order, so the expected order can only
  // come from sorting.
  for (const auto& [id, name] : std::vector<std::pair<std::string, std::string>>{
           {"LC2", "Onboard"}, {"LC10", "Grow"}, {"LC3", "Retain"}, {"LC4", "Idle"}})
    Insert("MasterLifeCycle", M{{"Id", id}, {"Name", name}});
  struct Row {
    const char* lifeCycle;
    const char* type;
  };
  for (const Row& r : std::vector<Row>{{"LC2", "BANKWIDE"}, {"LC2", "CBLED"}, {"LC2", "CBLED"}, {"LC10", "BANKWIDE"},
                                       {"LC3", "OTHER"}, {"LC9", "BANKWIDE"}})
    Insert("Initiative", M{{"LifeCycleId", r.lifeCycle}, {"type", r.type}, {"SetAsComplete", true}});
  M data = Data();
  std::vector<std::string> rows;
  for (const Value& v : data.Get("ClientLifeCycle").Items()) {
    const M m = v.AsM();
    // The rows name this count "CBLead", while the totals under InitiativeComparison name it
    // "CBLed". Both spellings are keys of the answer that its readers depend on.
    rows.push_back(m.GetString("LifeCycleId") + " " + m.GetString("LifeCycle") + " " +
                   std::to_string(N(m.Get("BankWide"))) + " " + std::to_string(N(m.Get("CBLead"))));
  }
  // "LC10" before "LC2"; LC3 of other types only with zeros; LC4 without initiatives and LC9 without a
  // master record are not listed.
  EXPECT_EQ(rows, (std::vector<std::string>{"LC10 Grow 1 0", "LC2 Onboard 1 2", "LC3 Retain 0 0"}));
  // Three initiatives are BANKWIDE but the total is 2: the one of LC9, which has no master record,
  // is left out here as it is in the rows. Completed takes in all six, so the two kinds of totals
  // need not agree.
  EXPECT_EQ(At(data, "InitiativeComparison", "BankWide"), 2);
  EXPECT_EQ(At(data, "InitiativeComparison", "CBLed"), 2);
  EXPECT_EQ(At(data, "InitiativeComparison", "Completed"), 6);
  EXPECT_EQ(At(data, "InitiativeComparison", "Active"), 0);
  EXPECT_EQ(At(data, "InitiativeComparison", "Overdue"), 0) << "every one set complete";
}

TEST_F(DashboardData, ActiveAndCompletedFollowTheDashboardsCompletionRule) {
  const Time past = Day(2024, 1, 1), future = Day(2024, 12, 1);
  // Measured at noon of 15 June 2024, the first is complete by its flag although its dates lie
  // ahead, the second because its finish of 1 June has passed. The third has neither and is the
  // only active one.
  Insert("Initiative", M{{"SetAsComplete", true}, {"StartDate", Value(future)}, {"FinishDate", Value(future)}});
  Insert("Initiative", M{{"StartDate", Value(past)}, {"FinishDate", Value(Day(2024, 6, 1))}});
  Insert("Initiative", M{{"StartDate", Value(future)}, {"FinishDate", Value(future)}});
  M data = Data();
  EXPECT_EQ(At(data, "InitiativeComparison", "Completed"), 2);
  EXPECT_EQ(At(data, "InitiativeComparison", "Active"), 1);
  // The second is past its finish but not set complete: overdue, counted apart from the done one.
  EXPECT_EQ(At(data, "InitiativeComparison", "Overdue"), 1);
}

TEST_F(DashboardData, StatusCountsByCountryAndMajorRegion) {
  const Time p = Day(2024, 6, 1);
  struct Case {
    const char* what;
    std::vector<M> categories;
    std::vector<M> values;
    std::vector<std::string> byCountry, byRegion;
  };
  const std::vector<std::string> zeroRegions = {"AME|AME 0 0 0", "ASA|ASA 0 0 0", "GCNA|GCNA 0 0 0"};
  // A value whose country is itself a major region, such as "AME", counts in the region list; the
  // others count in the country list. In the first case C has only a row without status in June
  // and a red in May, so it shows zeros. One country under two major regions gives two rows, as A
  // does under AME and ASA.
  const Case cases[] = {
      {"A red and B green at P: the zero rows of the others each under its own major region",
       {Category(1, "BD1", "Growth", {{"BM1", 1}})},
       {ValueRow("BM1", "A", "AME", "red", p), ValueRow("BM1", "B", "ASA", "green", p),
        ValueRow("BM1", "C", "ASA", "", p), ValueRow("BM1", "C", "ASA", "red", Day(2024, 5, 1)),
        ValueRow("BM1", "AME", "AME", "red", p), ValueRow("BM1", "ASA", "ASA", "amber", p)},
       {"A|AME 1 0 0", "B|ASA 0 0 1", "C|ASA 0 0 0"},
       {"AME|AME 1 0 0", "ASA|ASA 0 1 0", "GCNA|GCNA 0 0 0"}},
      {"a metric listed in two categories counts twice",
       {Category(1, "BD1", "Growth", {{"BM1", 1}}), Category(2, "BD2", "Efficiency", {{"BM1", 1}})},
       {ValueRow("BM1", "A", "AME", "red", p), ValueRow("BM1", "GCNA", "GCNA", "green", p)},
       {"A|AME 2 0 0", "B|ASA 0 0 0", "C|ASA 0 0 0"},
       {"AME|AME 0 0 0", "ASA|ASA 0 0 0", "GCNA|GCNA 0 0 2"}},
      {"two rows of one metric and country: both counted, the second removes nothing more",
       {Category(1, "BD1", "Growth", {{"BM1", 1}})},
       {ValueRow("BM1", "A", "AME", "red", p), ValueRow("BM1", "A", "ASA", "green", p)},
       {"A|AME 1 0 0", "A|ASA 0 0 1", "B|ASA 0 0 0", "C|ASA 0 0 0"},
       zeroRegions},
      {"no categories: empty lists",
       {},
       {ValueRow("BM1", "A", "AME", "red", p), ValueRow("BM1", "AME", "AME", "red", p)},
       {},
       {}},
      {"values of metrics outside the categories only: empty lists",
       {Category(1, "BD1", "Growth", {{"BM7", 1}})},
       {ValueRow("BM1", "A", "AME", "red", p), ValueRow("BM1", "AME", "AME", "red", p)},
       {},
       {}},
      {"no value at all: one zero row per place of the master and per major region",
       {Category(1, "BD1", "Growth", {{"BM1", 1}})}, {},
       {"A|AME 0 0 0", "B|ASA 0 0 0", "C|ASA 0 0 0"}, zeroRegions},
  };
  for (const Case& c : cases) {
    SetUp();
    Categories(c.categories);
    Insert("Region", M{{"Country", "A"}, {"Major_Region", "AME"}});
    Insert("Region", M{{"Country", "B"}, {"Major_Region", "ASA"}});
    // C is marked deleted and still appears with a zero row in the expected lists, so the mark
    // does not take a place out of the counts.
    Insert("Region", M{{"Country", "C"}, {"Major_Region", "ASA"}, {"IsDeleted", true}});
    // One qualifying value fixes the period at P for every case but the last.
    for (const M& v : c.values) Insert("BusinessMetricsData", v);
    M data = Data();
    // NumberOfMetric holds the countries and NumberOfMetricRegion the major regions. Both use the
    // same row form, where a region row repeats its name as the country.
    EXPECT_EQ(CountRows(data.Get("NumberOfMetric")), c.byCountry) << c.what;
    EXPECT_EQ(CountRows(data.Get("NumberOfMetricRegion")), c.byRegion) << c.what;
  }
}

TEST_F(DashboardData, AnEmptyStoreGivesADashboardOfZeros) {
  M data = Data();
  EXPECT_EQ(last_.GetString("Message"), "");
  for (const char* key : {"Red", "Amber", "Green"}) EXPECT_EQ(At(data, "MetricStatus", key), 0) << key;
  EXPECT_EQ(N(data.Get("Metrics")), 0);
  EXPECT_EQ(N(data.Get("Initiatives")), 0);
  EXPECT_EQ(data.Get("Summary").Len(), 0u);
  EXPECT_TRUE(data.Get("ClientLifeCycle").IsList());
  EXPECT_EQ(CountRows(data.Get("NumberOfMetric")), std::vector<std::string>{});
  // The three region rows are there although the Region collection is empty, so they do not come
  // from the master. The list of countries does, and is empty. With values but no categories, as
  // in the case above, the region list is empty as well.
  EXPECT_EQ(CountRows(data.Get("NumberOfMetricRegion")),
            (std::vector<std::string>{"AME|AME 0 0 0", "ASA|ASA 0 0 0", "GCNA|GCNA 0 0 0"}));
}

TEST_F(DashboardData, EveryFailedReadEndsTheSummaryWithItsError) {
  // Every collection gets a row, so each read has something to return and an error cannot be
  // mistaken for missing data.
  Categories({Category(1, "BD1", "Growth", {{"BM1", 1}})});
  Insert("Region", M{{"Country", "A"}, {"Major_Region", "AME"}});
  Insert("BusinessMetricsData", ValueRow("BM1", "A", "AME", "red", Day(2024, 6, 1)));
  Insert("MasterLifeCycle", M{{"Id", "LC1"}, {"Name", "Grow"}});
  Insert("Initiative", M{{"LifeCycleId", "LC1"}, {"type", "CBLED"}});
  struct Case {
    const char* table;
    int nth;  // the n-th read of the table
  };
  // The metric values are read several times for one summary, so the number picks which read
  // fails. Each of the first four has to end the summary by itself. The category collection is the
  // 2024 one because the clock stands in that year.
  const Case cases[] = {{"cb_2024_BusinessDriverL1", 1}, {"BusinessMetricsData", 1}, {"BusinessMetricsData", 2},
                        {"BusinessMetricsData", 3},      {"BusinessMetricsData", 4}, {"Initiative", 1},
                        {"MasterLifeCycle", 1},          {"Region", 1}};
  for (const Case& c : cases) {
    const std::string what = std::string(c.table) + " #" + std::to_string(c.nth);
    // Signs in before any failure is set up, so that only the reads of the summary can meet it.
    Browser b = Login("datareader");
    {
      // The failure lasts as long as this object, so the block keeps it away from the second half
      // of the case and from the next one.
      failing_store::FailOperations fail(failing_store::FailNth("READ", c.table, c.nth));
      Answer a = Post(b, "/web-cb/dashboard/getdata", "{}");
      ASSERT_TRUE(a.json.IsMap()) << what << ": " << a.body;
      EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << what << ": " << a.body;
      // The store's error text reaches the caller unchanged.
      EXPECT_EQ(a.json.AsM().GetString("Message"), "injected failure") << what;
    }
    // The pipelines' results that cannot be read whole are reported too, not taken as no rows.
    {
      // Here opening the read works and fetching its rows fails, for any fetch from the table
      // whatever its filter.
      failing_store::FailFetches fail([&](const std::string& table, const dalven::Filters&) { return table == c.table; });
      Answer a = Post(b, "/web-cb/dashboard/getdata", "{}");
      ASSERT_TRUE(a.json.IsMap()) << what << ": " << a.body;
      EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << what << " (fetch): " << a.body;
    }
  }
  // Data() also checks that "IsError" is false, so this shows that no failure was kept and served
  // again.
  Data();  // and the same store answers once the failures are gone
}

TEST_F(DashboardData, TheSummaryIsForReadersOfTheDashboardOnly) {
  Browser none = Login("datanone");
  // A signed-in user without the right gets the usual JSON answer with an error in it. A browser
  // without a session never gets that far and is sent elsewhere with a 307 redirect, so a client
  // has to handle both.
  Answer denied = Post(none, "/web-cb/dashboard/getdata", "{}");
  ASSERT_TRUE(denied.json.IsMap()) << denied.body;
  EXPECT_TRUE(denied.json.AsM().Get("IsError").Bool());
  EXPECT_EQ(denied.json.AsM().GetString("Message"), "Access denied");
  Browser anonymous;
  Answer refused = Post(anonymous, "/web-cb/dashboard/getdata", "{}");
  EXPECT_EQ(refused.status, 307);
}

// The dashboards' completion rule at noon of 15 June 2024.
TEST(DashboardCompletion, CaseByCase) {
  const Time now = Day(2024, 6, 15, 12);
  auto milestone = [](const std::string& name, const Time& start, const Time& end) {
    return Value(M{{"Name", name}, {"StartDate", Value(start)}, {"EndDate", Value(end)}});
  };
  struct Case {
    const char* what;
    M initiative;
    bool completed;
  };
  // The flag wins over everything. Without milestones the finish date decides; with them it does
  // not, as the unnamed one shows: its finish is long past, yet it is not complete. An end on 16
  // June at 6:00 is 18 hours ahead of noon on the 15th and counts whole, while 17 June at 13:00 is
  // 49 hours ahead and counts only in part.
  const Case cases[] = {
      {"set as complete, whatever its dates",
       M{{"SetAsComplete", true}, {"StartDate", Value(Day(2025, 1, 1))}, {"FinishDate", Value(Day(2025, 2, 1))}}, true},
      {"no milestones, the finish passed", M{{"StartDate", Value(Day(2024, 1, 1))}, {"FinishDate", Value(Day(2024, 6, 1))}},
       true},
      {"no milestones, start equal to finish, ahead", M{{"StartDate", Value(Day(2024, 9, 1))}, {"FinishDate", Value(Day(2024, 9, 1))}},
       false},
      {"no milestones, a zero start date and a finish ahead", M{{"FinishDate", Value(Day(2024, 9, 1))}}, false},
      {"one unnamed milestone long past",
       M{{"Milestones", Value(List{milestone("", Day(2023, 1, 1), Day(2023, 2, 1))})},
         {"StartDate", Value(Day(2023, 1, 1))}, {"FinishDate", Value(Day(2023, 2, 1))}},
       false},
      {"a milestone ending within the next day counts whole",
       M{{"Milestones", Value(List{milestone("Go live", Day(2024, 1, 1), Day(2024, 6, 16, 6))})}}, true},
      {"a milestone ending two days ahead counts in part",
       M{{"Milestones", Value(List{milestone("Go live", Day(2024, 1, 1), Day(2024, 6, 17, 13))})}}, false},
      {"three one-day milestones past: weights summing just below one",
       M{{"Milestones", Value(List{milestone("a", Day(2024, 1, 1), Day(2024, 1, 2)),
                                   milestone("b", Day(2024, 2, 1), Day(2024, 2, 2)),
                                   milestone("c", Day(2024, 3, 1), Day(2024, 3, 2))})}},
       true},
  };
  for (const Case& c : cases) EXPECT_EQ(appshared::SummaryCompleted(c.initiative, now), c.completed) << c.what;
  // The weights of the last case do sum below one: only the tolerance completes it.
  const M& split = cases[std::size(cases) - 1].initiative;
  // Progress runs up to 100. Three equal weights of a third do not quite reach it in floating
  // point, so comparing with exactly 100 would leave finished work open.
  EXPECT_LT(appshared::SummaryProgress(split, now), 100);
  // Index 4 is the case with the unnamed milestone, which adds nothing to the progress. A case
  // inserted before it would shift this index.
  EXPECT_DOUBLE_EQ(appshared::SummaryProgress(cases[4].initiative, now), 0);
}

TEST(DashboardGlobalValue, OnlyTheExactTextGlobalCounts) {
  struct Case {
    List values;
    bool global;
  };
  // One "GLOBAL" anywhere in the list is enough, and values that are not text, such as the 3, are
  // passed over. There is no folding of letter case and no trimming, so "global" and "GLOBAL "
  // with a trailing space do not count.
  const Case cases[] = {{List{Value("ASA"), Value("GLOBAL")}, true},
                        {List{Value("global")}, false},
                        {List{}, false},
                        {List{Value(int64_t{3}), Value("GLOBAL")}, true},
                        {List{Value("GLOBAL ")}, false}};
  for (const Case& c : cases) EXPECT_EQ(appshared::checkGlobalValue(c.values), c.global) << toolkit::Jsonify(Value(c.values));
}

}  // namespace
}  // namespace webcb_controllers_test
