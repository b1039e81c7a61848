// web-cb's initiatives per scorecard metric over HTTP (/web-cb/scorecardinitiative/getdata): the
// geography defaults and filters, the impact and progress-state filters, the initiative rows and their
// counts, the latest status, the three newest statuses, the months by quarter, the failures that end the
// request, and what a user without initiative rights sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "failing_store/failing_store.h"
#include "webcb_scorecard_initiative/views_fixture.h"

namespace webcb_controllers_test {
namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Time;
using toolkit::Value;

// Stores categories, metric values and initiatives straight into the database, posts a filter body
// to one route as a signed-in browser, and checks the JSON answer. Data sends the request, Metric
// digs one metric out of the categories, and Rags, Names and Months reduce that metric to plain
// lists that can be compared. The tests share one store: the fixture's SetUp empties the metric
// values and initiatives but not the categories, so a test that reads categories first calls
// OnlyCategory or Clear for its year. Rows must be stored before Data is called, because the
// expectations describe that one answer.
constexpr const char* kGetData = "/web-cb/scorecardinitiative/getdata";

class ScorecardInitiatives : public InitiativeViewsTest {
 protected:
  // The year is filled in only when the body has no SCYear key, so a test can send its own year,
  // even 0, and have it reach the route.
  static Answer Data(Browser& b, M body) {
    if (!body.Find("SCYear")) body.Set("SCYear", Value(kViewsYear));
    return PostJson(b, kGetData, body);
  }
  // The successful answer's categories.
  static List CategoriesOf(const Answer& a) {
    EXPECT_TRUE(a.json.IsMap()) << a.body;
    // EXPECT_TRUE records a failure but carries on, so this return is what keeps an answer that is
    // not a map away from AsM.
    if (!a.json.IsMap()) return {};
    const M r = a.json.AsM();
    EXPECT_FALSE(r.Get("IsError").Bool()) << a.body;
    // Data that is not a list also comes back as an empty list. A test that cares about the
    // difference between null and an empty list has to look at Data itself.
    return r.Get("Data").IsList() ? r.Get("Data").Items() : List();
  }
  // The metric of the answer with the id.
  static M Metric(const Answer& a, const std::string& id) {
    // Searches the categories in answer order and returns the first metric with the id, so ids
    // should be unique across the categories a test stores.
    for (const auto& c : CategoriesOf(a))
      for (const auto& m : c.AsM().Get("Businessmetrics").Items())
        if (m.AsM().GetString("Id") == id) return m.AsM();
    // The failure is not fatal: the caller goes on with an empty map, and its later expectations
    // may fail as well. The first message, with the body, is the one to read.
    ADD_FAILURE() << "no metric " << id << " in " << a.body;
    return M();
  }
  // Keeps the order of the answer, since the tests check that the newest status comes first.
  static std::vector<std::string> Rags(const M& metric) {
    std::vector<std::string> out;
    for (const auto& r : metric.Get("RAG").Items()) out.push_back(r.AsM().GetString("Rag"));
    return out;
  }
  // A multiset ignores the order of the rows but counts duplicates, because an initiative linked
  // twice to one metric gives two rows with the same name.
  static std::multiset<std::string> Names(const M& metric) {
    std::multiset<std::string> out;
    for (const auto& r : metric.Get("Initiative").Items()) out.insert(r.AsM().GetString("name"));
    return out;
  }
  // The month entries of the quarters in order, each as "period|rag|bmid|name".
  static std::vector<M> Months(const M& metric) {
    std::vector<M> out;
    // The key "Quarters" is used twice: on the metric it holds the quarters, and inside each
    // quarter it holds the months. Flattened, index 0 is January and index 11 is December.
    for (const auto& q : metric.Get("Quarters").Items())
      for (const auto& m : q.AsM().Get("Quarters").Items()) out.push_back(m.AsM());
    return out;
  }
  // Brings a time value and a text value to the same form, so that either can be compared with
  // Period.
  static std::string Stamp(const Value& v) { return v.IsTime() ? v.AsTime().RFC3339Nano() : v.Str(); }
  static std::string Period(int year, int month, int day = 1) {
    return Time::Date(year, month, day).RFC3339Nano();
  }
};

TEST_F(ScorecardInitiatives, TheGeographyDefaultsAndFiltersPickTheValuesOfTheView) {
  OnlyCategory(kViewsYear, 1, "Growth", 1, {{"BM1", "Deposits", 1}});
  // One value per geography row; the status names the row.
  AddValue("BM1", "GLOBAL", "GLOBAL", Time::Date(kViewsYear, 1, 1), "global");
  // This row and "asa-under-gcna" have the country of a wanted row but another major region. A
  // filter on the country alone would let them in, and being newer they would come first.
  AddValue("BM1", "ASA", "GLOBAL", Time::Date(kViewsYear, 2, 1), "global-under-asa");
  AddValue("BM1", "ASA", "ASA", Time::Date(kViewsYear, 3, 1), "asa");
  AddValue("BM1", "GCNA", "ASA", Time::Date(kViewsYear, 4, 1), "asa-under-gcna");
  // The two IN rows differ only in major region. Both are expected for ASA/IN and for GCNA/IN, so
  // a chosen country decides by itself and the region is not compared.
  AddValue("BM1", "ASA", "IN", Time::Date(kViewsYear, 5, 1), "in");
  AddValue("BM1", "GCNA", "IN", Time::Date(kViewsYear, 6, 1), "in-under-gcna");
  Browser rita = Login("sv-rita");
  // The words "Region" and "Country" count as no choice, just like an empty text. Without a region
  // the view is GLOBAL/GLOBAL; with a region but no country it is the row whose major region and
  // country are both that region.
  struct Case {
    const char* region;
    const char* country;
    std::vector<std::string> rags;  // newest first
    std::string display;
  } cases[] = {
      {"Region", "", {"global"}, "global"},
      {"", "Country", {"global"}, "global"},
      {"GLOBAL", "GLOBAL", {"global"}, "global"},
      {"ASA", "Country", {"asa"}, "asa"},
      {"ASA", "", {"asa"}, "asa"},
      {"ASA", "IN", {"in-under-gcna", "in"}, "in-under-gcna"},
      {"GCNA", "IN", {"in-under-gcna", "in"}, "in-under-gcna"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.region) + "/" + c.country);
    const M m = Metric(Data(rita, M{{"Region", c.region}, {"Country", c.country}}), "BM1");
    EXPECT_EQ(Rags(m), c.rags);
    // AddValue stores an available actual by default, so here the latest status is the first of
    // the newest statuses.
    EXPECT_EQ(m.GetString("Display"), c.display);
  }
}

TEST_F(ScorecardInitiatives, TheImpactAndProgressFiltersChooseTheRowsAndTheirCounts) {
  OnlyCategory(kViewsYear, 1, "Growth", 1, {{"BM1", "Deposits", 1}, {"BM2", "Loans", 2}});
  // The fixture turns progress into dates on a 1000-day span: 99.9 means 999 days have passed and
  // the finish is one day after the fixed clock. This is still "Remaining"; only the 100 below,
  // whose finish equals the clock, is "Completed".
  AddInitiative("1", "almost", 99.9, {{"BM1", 1}}, "CBLED", "High");
  AddInitiative("2", "done", 100, {{"BM1", 2}}, "BANKWIDE", "Low");
  // Three links give two rows on BM1, one direct and one indirect, and one row on BM2.
  AddInitiative("3", "both", 50, {{"BM1", 1}, {"BM2", 1}, {"BM1", 2}}, "CBLED", "Low");
  // Link code 1 counts as Direct, 2 as Indirect and 0 as Na. Code 3 still gives a row but adds to
  // no count, so without a filter BM1 has six rows while the counts add up to 1 + 2 + 2 = 5.
  AddInitiative("4", "code three", 50, {{"BM1", 3}}, "BANKWIDE", "High");
  AddInitiative("5", "unset", 50, {{"BM1", 0}}, "CBLED", "High");
  // Linked only to BM9, which no stored category holds, so this name must not turn up under BM1.
  AddInitiative("6", "elsewhere", 50, {{"BM9", 1}}, "CBLED", "High");
  Browser rita = Login("sv-rita");
  using Set = std::multiset<std::string>;
  // The impact filter works on single links: "Direct" keeps one of the two BM1 rows of "both". The
  // status, type and business impact filters work on the whole initiative and keep both rows, so
  // "Low" gives one direct and two indirect.
  struct Case {
    const char* what;
    M filters;
    Set names;
    int64_t na, direct, indirect;
  } cases[] = {
      {"no filter", M{}, Set{"almost", "done", "both", "both", "code three", "unset"}, 1, 2, 2},
      {"lower-case impact is no filter", M{{"MetricImpact", Texts({"direct"})}},
       Set{"almost", "done", "both", "both", "code three", "unset"}, 1, 2, 2},
      {"direct", M{{"MetricImpact", Texts({"Direct"})}}, Set{"almost", "both"}, 0, 2, 0},
      {"indirect and other", M{{"MetricImpact", Texts({"Indirect", "Other"})}}, Set{"done", "both"}, 0, 0, 2},
      {"remaining", M{{"Status", Texts({"Remaining"})}}, Set{"almost", "both", "both", "code three", "unset"}, 1, 2, 1},
      {"completed", M{{"Status", Texts({"Completed"})}}, Set{"done"}, 0, 0, 1},
      {"both states", M{{"Status", Texts({"Completed", "Remaining"})}},
       Set{"almost", "done", "both", "both", "code three", "unset"}, 1, 2, 2},
      {"other state", M{{"Status", Texts({"Other"})}}, Set{}, 0, 0, 0},
      {"type", M{{"Type", Texts({"BANKWIDE"})}}, Set{"done", "code three"}, 0, 0, 1},
      {"business impact", M{{"BusinessImpact", Texts({"Low"})}}, Set{"done", "both", "both"}, 0, 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Answer a = Data(rita, c.filters);
    const M m = Metric(a, "BM1");
    EXPECT_EQ(Names(m), c.names);
    EXPECT_EQ(m.GetInt("Na"), c.na);
    EXPECT_EQ(m.GetInt("Direct"), c.direct);
    EXPECT_EQ(m.GetInt("Indirect"), c.indirect);
  }
  // The other metric of the category has its own rows.
  EXPECT_EQ(Names(Metric(Data(rita, M{}), "BM2")), (Set{"both"}));
}

TEST_F(ScorecardInitiatives, AnInitiativeRowCarriesItsIdNameImpactAndOwners) {
  OnlyCategory(kViewsYear, 1, "Growth", 1, {{"BM1", "Deposits", 1}});
  // AddInitiative returns the hex form of the document's object id, which the row carries as "id";
  // the "1" passed in is a separate field.
  const std::string id1 = AddInitiative("1", "executives only", 10, {{"BM1", 1}}, "CBLED", "High",
                                        {"Ann Exec", "Bob Exec"}, {});
  const std::string id2 = AddInitiative("2", "managers only", 10, {{"BM1", 2}}, "CBLED", "High", {}, {"Pam", "Pete"});
  const std::string id3 = AddInitiative("3", "both owners", 10, {{"BM1", 1}}, "CBLED", "High", {"Ann Exec"}, {"Pam"});
  const std::string id4 = AddInitiative("4", "no owners", 10, {{"BM1", 1}});
  Browser rita = Login("sv-rita");
  const M m = Metric(Data(rita, M{}), "BM1");
  // Keyed by name, so the four names must differ. The size check below comes first because
  // operator[] would quietly add an empty row for a missing name.
  std::map<std::string, M> byName;
  for (const auto& r : m.Get("Initiative").Items()) byName[r.AsM().GetString("name")] = r.AsM();
  ASSERT_EQ(byName.size(), 4u);
  struct Case {
    const char* name;
    std::string id;
    int64_t type;
    // Names are joined with ", ". The " / " follows the executives even when there are no
    // managers, but is left out when there are no executives.
    const char* aepm;
  } cases[] = {{"executives only", id1, 1, "Ann Exec, Bob Exec / "},
               {"managers only", id2, 2, "Pam, Pete"},
               {"both owners", id3, 1, "Ann Exec / Pam"},
               {"no owners", id4, 1, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const M& r = byName[c.name];
    EXPECT_EQ(r.GetString("id"), c.id);
    EXPECT_EQ(r.GetInt("type"), c.type);
    EXPECT_EQ(r.GetString("aepm"), c.aepm);
    // A row holds exactly id, name, type and aepm, so adding a field to the answer fails here.
    EXPECT_EQ(r.Len(), 4u);
  }
}

TEST_F(ScorecardInitiatives, AMetricWithoutValuesShowsNoStatusAndTwelveEmptyMonths) {
  OnlyCategory(kViewsYear, 1, "Growth", 1, {{"BM1", "Deposits", 1}});
  Browser rita = Login("sv-rita");
  const Answer a = Data(rita, M{});
  const M m = Metric(a, "BM1");
  EXPECT_EQ(m.GetString("Display"), "");
  // Looks in the raw body, so the exact text sent for a missing period is pinned down, whatever
  // the JSON reader would make of it.
  EXPECT_NE(a.body.find("\"LastPeriod\":\"0000-01-01T00:00:00Z\""), std::string::npos) << a.body;
  // Checked apart from being empty, because the answer must hold an empty list and not null.
  EXPECT_TRUE(m.Get("RAG").IsList());
  EXPECT_TRUE(m.Get("RAG").Items().empty());
  const List quarters = m.Get("Quarters").Items();
  ASSERT_EQ(quarters.size(), 4u);
  for (size_t q = 0; q < 4; ++q) EXPECT_EQ(quarters[q].AsM().GetString("QuarterName"), std::to_string(q + 1));
  const std::vector<M> months = Months(m);
  ASSERT_EQ(months.size(), 12u);
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(months[i].GetString("Rag"), "");
    EXPECT_EQ(months[i].GetString("BmId"), "BM1");
    // A month without a stored value takes its heading from the category's DataPoint; a filled
    // month shows the name stored with the value.
    EXPECT_EQ(months[i].GetString("BusinessMetric"), "Deposits");
    EXPECT_EQ(Stamp(months[i].Get("Period")), Period(kViewsYear, i + 1));
  }
}

TEST_F(ScorecardInitiatives, TheLatestStatusIsTheLastPeriodWithAnAvailableActual) {
  OnlyCategory(kViewsYear, 1, "Growth", 1, {{"BM1", "Deposits", 1}});
  AddValue("BM1", "GLOBAL", "GLOBAL", Time::Date(kViewsYear, 1, 1), "red");
  AddValue("BM1", "GLOBAL", "GLOBAL", Time::Date(kViewsYear, 2, 1), "green");
  // March is passed over because of its ActualYTD and April because of its NAActual flag, so the
  // latest status falls back to February although two later periods exist.
  AddValue("BM1", "GLOBAL", "GLOBAL", Time::Date(kViewsYear, 3, 1), "amber", 130895111188.0);
  AddValue("BM1", "GLOBAL", "GLOBAL", Time::Date(kViewsYear, 4, 1), "red", 5, true);
  Browser rita = Login("sv-rita");
  const M m = Metric(Data(rita, M{}), "BM1");
  EXPECT_EQ(m.GetString("Display"), "green");
  EXPECT_EQ(Stamp(m.Get("LastPeriod")), Period(kViewsYear, 2));
  // The three newest statuses still hold the later periods.
  EXPECT_EQ(Rags(m), (std::vector<std::string>{"red", "amber", "green"}));
}

TEST_F(ScorecardInitiatives, TheThreeNewestStatusesAndTheMonthsByQuarter) {
  // Each metric isolates one rule, and its rows do not affect the others because values are looked
  // up by metric id.
  OnlyCategory(kViewsYear, 1, "Growth", 1,
               {{"EMPTYNEWEST", "A", 1}, {"FOUR", "B", 2}, {"SAMEPERIOD", "C", 3}, {"OFFSTART", "D", 4}});
  const std::string g = "GLOBAL";
  AddValue("EMPTYNEWEST", g, g, Time::Date(kViewsYear, 1, 1), "red");
  AddValue("EMPTYNEWEST", g, g, Time::Date(kViewsYear, 2, 1), "amber");
  AddValue("EMPTYNEWEST", g, g, Time::Date(kViewsYear, 3, 1), "green");
  // The empty April status has to be dropped before the newest three are taken; otherwise only
  // green and amber would remain.
  AddValue("EMPTYNEWEST", g, g, Time::Date(kViewsYear, 4, 1), "");
  for (int month = 1; month <= 4; ++month) AddValue("FOUR", g, g, Time::Date(kViewsYear, month, 1), "s" + std::to_string(month));
  AddValue("SAMEPERIOD", g, g, Time::Date(kViewsYear, 1, 1), "green");
  AddValue("SAMEPERIOD", g, g, Time::Date(kViewsYear, 2, 1), "red");
  AddValue("SAMEPERIOD", g, g, Time::Date(kViewsYear, 2, 1), "amber");
  AddValue("OFFSTART", g, g, Time::Date(kViewsYear - 1, 1, 1), "last-year");
  AddValue("OFFSTART", g, g, Time::Date(kViewsYear, 3, 15), "mid-march");
  // One second past midnight on 1 May: the newest status of the metric, yet not equal to the
  // month's start, so May stays empty.
  AddValue("OFFSTART", g, g, Time::Date(kViewsYear, 5, 1, 0, 0, 1), "a-second-late");
  Browser rita = Login("sv-rita");
  const Answer a = Data(rita, M{});

  // The newest period's empty status is skipped and takes no place.
  const M empty = Metric(a, "EMPTYNEWEST");
  EXPECT_EQ(Rags(empty), (std::vector<std::string>{"green", "amber", "red"}));
  std::vector<M> months = Months(empty);
  ASSERT_EQ(months.size(), 12u);
  EXPECT_EQ(months[0].GetString("Rag"), "red");
  EXPECT_EQ(months[0].GetString("BusinessMetric"), "EMPTYNEWEST as stored");
  EXPECT_EQ(months[3].GetString("Rag"), "");
  EXPECT_EQ(months[3].GetString("BusinessMetric"), "EMPTYNEWEST as stored");  // a stored month, status empty

  EXPECT_EQ(Rags(Metric(a, "FOUR")), (std::vector<std::string>{"s4", "s3", "s2"}));

  // Two statuses of one period are two entries; the month shows one of them.
  const M same = Metric(a, "SAMEPERIOD");
  const std::vector<std::string> rags = Rags(same);
  // Fatal on purpose, since begin() + 2 and rags[2] below need three entries.
  ASSERT_EQ(rags.size(), 3u);
  // The order of two statuses of the same period is not fixed, so the first two are compared as a
  // set; only the older green has a certain place.
  EXPECT_EQ(std::multiset<std::string>(rags.begin(), rags.begin() + 2), (std::multiset<std::string>{"red", "amber"}));
  EXPECT_EQ(rags[2], "green");
  EXPECT_EQ(Stamp(same.Get("RAG").Items()[0].AsM().Get("Period")), Period(kViewsYear, 2));
  EXPECT_EQ(Stamp(same.Get("RAG").Items()[1].AsM().Get("Period")), Period(kViewsYear, 2));
  months = Months(same);
  const std::string february = months[1].GetString("Rag");
  EXPECT_TRUE(february == "red" || february == "amber") << february;

  // A value that is not at a month's start, or of another year, fills no month; the statuses keep it.
  const M off = Metric(a, "OFFSTART");
  EXPECT_EQ(Rags(off), (std::vector<std::string>{"a-second-late", "mid-march", "last-year"}));
  months = Months(off);
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(months[i].GetString("Rag"), "");
    // The heading "D" comes from the category, which shows that no stored row was matched, as a
    // matched one would read "OFFSTART as stored".
    EXPECT_EQ(months[i].GetString("BusinessMetric"), "D");
    EXPECT_EQ(Stamp(months[i].Get("Period")), Period(kViewsYear, i + 1));
  }
}

TEST_F(ScorecardInitiatives, YearZeroGivesTwelveEmptyMonthsOfYearZero) {
  // The year is part of the collection name, so the categories must be stored under year 0 to be
  // found by this request.
  OnlyCategory(0, 1, "Growth", 1, {{"BM1", "Deposits", 1}});
  AddValue("BM1", "GLOBAL", "GLOBAL", Time::Date(kViewsYear, 1, 1), "green");
  Browser rita = Login("sv-rita");
  const Answer a = Data(rita, M{{"SCYear", Value(int64_t(0))}});
  const M m = Metric(a, "BM1");
  const std::vector<M> months = Months(m);
  ASSERT_EQ(months.size(), 12u);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(months[i].GetString("Rag"), "");
    EXPECT_EQ(Stamp(months[i].Get("Period")), Period(0, i + 1));
  }
  // The statuses are not limited to the requested year: the value of 2031 is listed although it
  // fills no month of year 0.
  EXPECT_EQ(Rags(m), (std::vector<std::string>{"green"}));
  // SetUp does not empty category collections, so this one is cleared here to leave nothing behind
  // for other tests.
  Clear(app(), Categories(0));
}

TEST_F(ScorecardInitiatives, CategoriesComeBySeqAndMetricsByOrderWithTheirFields) {
  OnlyCategory(kViewsYear, 7, "Second", 2, {{"BM3", "Late", 9}, {"BM2", "Early", 1}});
  // Must follow OnlyCategory, which clears the year first; the other way round this category would
  // be deleted. Both the categories and the metrics of "Second" are stored in the reverse of the
  // expected order, so an answer in insertion order fails.
  AddCategory(kViewsYear, 4, "First", 1, {{"BM1", "Only", 5}});
  Browser rita = Login("sv-rita");
  const List cats = CategoriesOf(Data(rita, M{}));
  ASSERT_EQ(cats.size(), 2u);
  const M first = cats[0].AsM(), second = cats[1].AsM();
  EXPECT_EQ(first.GetString("Name"), "First");
  EXPECT_EQ(first.GetInt("Id"), 4);
  EXPECT_EQ(first.GetString("Idx"), "SC4");
  EXPECT_EQ(first.GetString("Description"), "First described");
  EXPECT_EQ(first.GetString("Updatedby"), "tester");
  EXPECT_EQ(Stamp(first.Get("Updateddate")), Time::Date(2030, 12, 1).RFC3339Nano());
  EXPECT_EQ(first.GetInt("Seq"), 1);
  ASSERT_EQ(second.Get("Businessmetrics").Items().size(), 2u);
  const M early = second.Get("Businessmetrics").Items()[0].AsM();
  EXPECT_EQ(early.GetString("Id"), "BM2");
  EXPECT_EQ(early.GetString("SCName"), "Second");
  EXPECT_EQ(early.GetString("DataPoint"), "Early");
  EXPECT_EQ(early.GetString("Description"), "Early described");
  EXPECT_EQ(early.GetString("MetricType"), "Number");
  EXPECT_EQ(early.GetString("Type"), "KPI");
  EXPECT_EQ(early.GetInt("Orderindex"), 1);
  EXPECT_EQ(second.Get("Businessmetrics").Items()[1].AsM().GetString("Id"), "BM3");
}

TEST_F(ScorecardInitiatives, AYearWithoutCategoriesAnswersAnEmptyList) {
  Clear(app(), Categories(2077));
  Browser rita = Login("sv-rita");
  const Answer a = Data(rita, M{{"SCYear", Value(int64_t(2077))}});
  EXPECT_TRUE(CategoriesOf(a).empty());
  // CategoriesOf gives an empty list for null as well, so the list itself is checked here.
  EXPECT_TRUE(a.json.AsM().Get("Data").IsList()) << a.body;
}

TEST_F(ScorecardInitiatives, AFailedReadEndsTheRequestWithTheFailureAlone) {
  // Two categories of two metrics: each metric reads its statuses, its months and its latest status in
  // this order, so the last metric's reads of "BusinessMetricsData" are the 10th, 11th and 12th.
  OnlyCategory(kViewsYear, 1, "Growth", 1, {{"BM1", "A", 1}, {"BM2", "B", 2}});
  // Seq and order make BM4 the last metric handled: it is the fourth to read "Initiative", and its
  // reads of "BusinessMetricsData" follow the nine of the three metrics before it. Adding,
  // removing or reordering a read in the route shifts these numbers.
  AddCategory(kViewsYear, 2, "Service", 2, {{"BM3", "C", 1}, {"BM4", "D", 2}});
  AddValue("BM4", "GLOBAL", "GLOBAL", Time::Date(kViewsYear, 1, 1), "green");
  AddInitiative("1", "carrier", 10, {{"BM4", 1}});
  Browser rita = Login("sv-rita");
  struct Case {
    const char* what;
    failing_store::OperationRule rule;
  } cases[] = {
      {"categories", failing_store::FailEvery("READ", Categories(kViewsYear))},
      {"the last metric's initiatives", failing_store::FailNth("READ", "Initiative", 4)},
      {"the last metric's statuses", failing_store::FailNth("READ", "BusinessMetricsData", 10)},
      {"the last metric's months", failing_store::FailNth("READ", "BusinessMetricsData", 11)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Declared inside the loop, after the rows are stored and the user is logged in, so that each
    // case has its own rule and the read numbers apply to the one request below.
    failing_store::FailOperations fail(c.rule);
    const Answer a = Data(rita, M{});
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    const M r = a.json.AsM();
    EXPECT_TRUE(r.Get("IsError").Bool()) << a.body;
    EXPECT_EQ(r.GetString("Message"), "injected failure");
    // By the time the last metric fails, three metrics have been read; none of that partial result
    // may be sent.
    EXPECT_TRUE(r.Get("Data").IsNil()) << a.body;
    EXPECT_EQ(r.GetInt("Total"), 0);
  }
  // The latest status's read failing is no failure: the metric shows no latest status.
  failing_store::FailOperations fail(failing_store::FailNth("READ", "BusinessMetricsData", 12));
  const Answer a = Data(rita, M{});
  const M m = Metric(a, "BM4");
  // BM4 has a stored green value that would normally be shown here, so the empty text comes from
  // the failed read. The statuses and the direct count below show that the rest of the metric is
  // kept.
  EXPECT_EQ(m.GetString("Display"), "");
  EXPECT_NE(a.body.find("0000-01-01T00:00:00Z"), std::string::npos);
  EXPECT_EQ(Rags(m), (std::vector<std::string>{"green"}));
  EXPECT_EQ(m.GetInt("Direct"), 1);
}

TEST_F(ScorecardInitiatives, AGroupedRowWithoutADatePeriodIsLeftOutAndTheAnswerGoesOn) {
  OnlyCategory(kViewsYear, 1, "Growth", 1, {{"BM1", "Deposits", 1}});
  AddValue("BM1", "GLOBAL", "GLOBAL", Time::Date(kViewsYear, 2, 1), "green");
  // Inserted directly because AddValue takes a real time. The period here is text, so the row must
  // appear neither among the statuses nor in March, while February is still answered.
  Insert(app(), "BusinessMetricsData",
         M{{"bmid", "BM1"}, {"majorregion", "GLOBAL"}, {"country", "GLOBAL"}, {"period", "2031-03-01"}, {"rag", "odd"}});
  Browser rita = Login("sv-rita");
  const M m = Metric(Data(rita, M{}), "BM1");
  EXPECT_EQ(Rags(m), (std::vector<std::string>{"green"}));
  const std::vector<M> months = Months(m);
  ASSERT_EQ(months.size(), 12u);
  EXPECT_EQ(months[1].GetString("Rag"), "green");
  EXPECT_EQ(months[2].GetString("Rag"), "");
}

TEST_F(ScorecardInitiatives, AUserWithoutInitiativeRightsSeesEveryMetricWithoutInitiatives) {
  OnlyCategory(kViewsYear, 1, "Growth", 1, {{"BM1", "Deposits", 1}});
  AddValue("BM1", "GLOBAL", "GLOBAL", Time::Date(kViewsYear, 1, 1), "green");
  // Links with codes 1, 2 and 0 would make each of the three counts 1, so the zeros below show
  // that the rows were withheld and not merely uncounted.
  AddInitiative("1", "hidden", 10, {{"BM1", 1}, {"BM1", 2}, {"BM1", 0}});
  Browser ann = Login("ann");  // a web-cb role without rights on "INITIATIVE"
  const M m = Metric(Data(ann, M{}), "BM1");
  EXPECT_TRUE(m.Get("Initiative").IsList());
  EXPECT_TRUE(m.Get("Initiative").Items().empty());
  EXPECT_EQ(m.GetInt("Na"), 0);
  EXPECT_EQ(m.GetInt("Direct"), 0);
  EXPECT_EQ(m.GetInt("Indirect"), 0);
  EXPECT_EQ(m.GetString("Display"), "green");
  Browser rita = Login("sv-rita");
  // The same data read by a user with rights gives three rows, which proves that there was
  // something to hide.
  EXPECT_EQ(Metric(Data(rita, M{}), "BM1").Get("Initiative").Items().size(), 3u);
}

TEST_F(ScorecardInitiatives, AnAccountWithoutAWebcbRoleIsRefused) {
  OnlyCategory(kViewsYear, 1, "Growth", 1, {{"BM1", "Hidden metric", 1}});
  Browser eve = Login("eve");
  const Answer a = Data(eve, M{});
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  EXPECT_TRUE(a.json.AsM().Get("IsError").Bool());
  EXPECT_EQ(a.json.AsM().GetString("Message"), "Access denied");
  // Searches the whole body for the stored heading, so a leak in any field would be noticed.
  EXPECT_EQ(a.body.find("Hidden metric"), std::string::npos);
  // The overview route takes SCYear as a list and reports a refusal through Status "NOK" instead
  // of IsError.
  const Answer radar = PostJson(eve, "/web-cb/overview/getanalysis", M{{"SCYear", Value(List{Value(kViewsYear)})}});
  ASSERT_TRUE(radar.json.IsMap()) << radar.body;
  EXPECT_EQ(radar.json.AsM().GetString("Status"), "NOK");
  EXPECT_EQ(radar.json.AsM().GetString("Message"), "Access denied");
  EXPECT_EQ(radar.body.find("Growth"), std::string::npos);
}

TEST_F(ScorecardInitiatives, WithoutASessionNothingIsAnswered) {
  // Never logged in, so both requests go out without a session. Only a status other than 200 is
  // required, which leaves room for a redirect as well as an error.
  Browser nobody;
  const Answer a = PostJson(nobody, kGetData, M{{"SCYear", Value(kViewsYear)}});
  EXPECT_NE(a.status, 200);
  EXPECT_EQ(a.body.find("Businessmetrics"), std::string::npos);
  const Answer page = Get(nobody, "/web-cb/scorecardinitiative/default");
  EXPECT_NE(page.status, 200);
}

}  // namespace
}  // namespace webcb_controllers_test
