// web-cb's scorecard analysis over HTTP on the loopback server: the country analysis of a month beside
// last year, its measures by direction and marker, and the full-year ranking of the countries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "failing_store/failing_store.h"
#include "webcb_scorecard/scorecard_support.h"

namespace webcb_scorecard_test {
namespace {

using toolkit::M;
using toolkit::Value;

// A target or actual holding this number counts as not available: the answer gives 0 for it and
// sets the matching NA flag.
constexpr double kAnalysisMarker = 130895111188;
// The scorecard year picks the collection of metric definitions and the year that is ranked. It is
// independent of the period, which picks the month of the country analysis, so most tests pair
// this year with rows of 2016 and 2017.
constexpr int64_t kAnalysisYear = 2160;

// Fixture for the analysis tests. The collections are cleared once for the suite and not before
// each test, so rows and definitions pile up. Tests stay apart by using their own metric ids, and
// their own category ids within a year; a new test must pick unused ones.
class Analysis : public ScorecardServer {
 protected:
  static void SetUpTestSuite() {
    ScorecardServer::SetUpTestSuite();
    // Four country documents (one name twice) and one region document.
    SetRegions({{"AME", "USA", "US"},
                {"ASA", "Singapore", "SG"},
                {"GCNA", "China", "CN"},
                {"GCNA", "GCNA", "GC"},
                {"ASA", "Twin", "TW"},
                {"ASA", "Twin", "TW"}});
    Clear("BusinessMetricsData");
    Clear("cb_2160_BusinessDriverL1");
    Clear("cb_2161_BusinessDriverL1");
    Clear("cb_2162_BusinessDriverL1");
  }

  static Answer PostAnalysis(const std::string& route, const std::string& body) {
    // One login serves the whole suite, and nothing here grants this user a right.
    static Browser analyst = Login("ann");
    return Post(analyst, "/web-cb/scorecardanalysis/" + route, body);
  }
  // GetData's Data for the metric and period of the year.
  static M AnalysisData(const std::string& bmid, const std::string& period, int64_t year = kAnalysisYear,
                        const std::string& extra = "") {
    // The body is joined as text: bmid and period are quoted, the year is a bare number. extra is
    // placed right before the closing brace, so it must start with a comma, as in ,"Region":"AME".
    Answer a = PostAnalysis("getdata", R"({"BusinessMetrics":")" + bmid + R"(","Period":")" + period +
                                           R"(","SCYear":)" + std::to_string(year) + extra + "}");
    EXPECT_EQ(a.status, 200) << a.body;
    if (!a.json.IsMap()) {
      // A fatal assertion cannot be used in a function that returns a value, so the failure is
      // recorded and an empty map lets the caller go on to its own checks.
      ADD_FAILURE() << a.body;
      return M();
    }
    // The outer result must be a success even in the tests that inject read failures, since those
    // are reported inside Data.
    EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
    return a.json.AsM().Get("Data").AsM();
  }
  static std::vector<M> Rows(const Value& list) {
    std::vector<M> out;
    // Anything but a list, such as an error text, yields no rows, so the callers' size checks
    // catch it.
    if (list.IsList())
      for (const auto& v : list.Items()) out.push_back(v.AsM());
    return out;
  }
  static std::vector<M> CountryRows(const std::string& bmid, const std::string& period = "20170301") {
    // The default period is the first of March 2017, which is why the tests store their values in
    // month 3 of 2017 and of 2016.
    return Rows(AnalysisData(bmid, period).Get("CountryAnalysis"));
  }
  // A metric of the year in its own category.
  static void Define(int id, const std::string& bmid, int64_t valueType, const std::string& chain = "",
                     const std::string& type = "", int64_t year = kAnalysisYear) {
    webcb::BusinessMetric m = Metric(bmid, chain);
    // 1 means that a higher actual is better, 0 that a lower one is; the expected ratios and
    // rankings below follow from this.
    m.ValueType = valueType;
    m.Type = type;
    // The category holds this single metric, and id serves for both of its numbers, so reusing an
    // id within a year would clash with another test's definition.
    SaveCategory(year, Category(id, id, {m}));
  }
  static webcb::BusinessMetricsDataModel Value2(const std::string& bmid, const std::string& country, int year,
                                                 int month, double target, double actual) {
    auto r = Row(bmid, country, year, month, actual);
    r.Target = target;
    return r;
  }
};

// A row needs a country document and a value for this year; last year's value is optional and
// merely fills the LastYear fields.
TEST_F(Analysis, CountryAnalysisListsTheMastersCountriesWithThisYearsRowBesideLastYear) {
  Define(1, "CA1", 1);
  auto usa = Value2("CA1", "USA", 2017, 3, 100, 50);
  usa.RAG = "amber";
  SaveRow(usa);
  auto usaLast = Value2("CA1", "USA", 2016, 3, 300, 100);
  usaLast.RAG = "red";
  SaveRow(usaLast);
  SaveRow(Value2("CA1", "Singapore", 2017, 3, 100, 90));
  // China has a value for last year but none for this year, so it gets no row.
  SaveRow(Value2("CA1", "China", 2016, 3, 100, 90));
  // GCNA is the region document of the master, so its value is not listed among the countries.
  SaveRow(Value2("CA1", "GCNA", 2017, 3, 100, 90));
  SaveRow(Value2("CA1", "Twin", 2017, 3, 100, 70));

  // A day other than the first matches no row this year.
  EXPECT_TRUE(CountryRows("CA1", "20170315").empty());

  const std::vector<M> rows = CountryRows("CA1");
  std::vector<std::string> names;
  for (const auto& r : rows) names.push_back(r.GetString("Name"));
  // The order is that of the master and not alphabetical. Twin appears twice because the master
  // lists it twice, although one value is stored for it.
  EXPECT_EQ(names, (std::vector<std::string>{"USA", "Singapore", "Twin", "Twin"}));
  ASSERT_EQ(rows.size(), 4u);

  const M& u = rows[0];
  EXPECT_EQ(u.GetString("RAG"), "amber");
  EXPECT_EQ(u.GetFloat64("ActualPercent"), 0.5);
  EXPECT_EQ(u.GetString("LastYearName"), "USA");
  EXPECT_EQ(u.GetString("LastYearRAG"), "red");
  EXPECT_EQ(u.GetFloat64("LastYearActual"), 100);
  EXPECT_EQ(u.GetFloat64("LastYearTarget"), 300);
  // 100 / 300, rounded to six decimals; the exact comparison relies on that rounding.
  EXPECT_EQ(u.GetFloat64("LastYearActualPercent"), 0.333333);
  EXPECT_FALSE(u.Get("LastYearNAActual").Bool());
  EXPECT_FALSE(u.Get("NAYoY").Bool());

  // Singapore has no value for last year. Its name is still filled in, the numbers are present as
  // 0, and the NA flags tell this 0 from a real one.
  const M& s = rows[1];
  EXPECT_EQ(s.GetString("LastYearName"), "Singapore");
  EXPECT_EQ(s.GetString("LastYearRAG"), "");
  for (const char* k : {"LastYearTarget", "LastYearActual", "LastYearActualPercent", "LastYearProjection",
                        "LastYearBudgetProjection", "LastYearActualPercentage", "LastYearGap", "LastYearOverTarget"}) {
    EXPECT_TRUE(s.Has(k)) << k;
    EXPECT_EQ(s.GetFloat64(k), 0) << k;
  }
  for (const char* k : {"LastYearNATarget", "LastYearNAActual", "LastYearNAActualPercent", "LastYearNAProjection",
                        "LastYearNABudgetProjection", "LastYearNAGap", "NAYoY"})
    EXPECT_TRUE(s.Get(k).Bool()) << k;
}

// With 1 the ratio is actual / target: 50 / 200 = 0.25. A negative target uses 1 + (actual -
// target) / |target|: for -100 and 50 that is 1 + 150 / 100 = 2.5. With 0 it is target / actual:
// 100 / 50 = 2, and a negative actual of -50 gives (100 + 50) / 50 = 3. A zero divisor gives 0.
TEST_F(Analysis, TheAchievementRatioFollowsTheDirection) {
  struct Case {
    int64_t valueType;
    double target, actual, ratio;
  } cases[] = {
      {1, -100, 50, 2.5}, {1, -100, -50, 1.5}, {1, -100, -150, 0.5}, {1, 0, 50, 0},   {1, 200, 50, 0.25},
      {0, 100, -50, 3},   {0, 100, 50, 2},     {0, 100, 0, 0},       {0, 50, 100, 0.5},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A metric of its own for every case, RT1 to RT9 in categories 101 to 109, keeps the cases
    // from seeing each other's values.
    const std::string id = "RT" + std::to_string(++n);
    Define(100 + n, id, c.valueType);
    SaveRow(Value2(id, "USA", 2017, 3, c.target, c.actual));
    const std::vector<M> rows = CountryRows(id);
    ASSERT_EQ(rows.size(), 1u) << id;
    EXPECT_EQ(rows[0].GetFloat64("ActualPercent"), c.ratio) << c.valueType << " " << c.target << " " << c.actual;
    EXPECT_EQ(rows[0].GetFloat64("ActualPercentage"), c.ratio) << c.valueType << " " << c.target << " " << c.actual;
  }
}

// The rows are indexed in master order: USA 0, Singapore 1, China 2, then Twin at 3 and 4.
TEST_F(Analysis, ProjectionsGapAndOverTarget) {
  Define(201, "PJ1", 1);
  SaveRow(Value2("PJ1", "USA", 2017, 3, 200, 100));
  auto budget = Value2("PJ1", "Singapore", 2017, 3, 200, 50);
  budget.RemainingBudget = 100;
  budget.RemainingBudgetOpposite = 10;
  SaveRow(budget);
  SaveRow(Value2("PJ1", "China", 2017, 3, 100, 125));
  SaveRow(Value2("PJ1", "Twin", 2017, 3, 100, 80));
  Define(202, "PJ2", 0);
  // The copy needs an Id of its own to be stored beside the PJ1 row it was made from.
  budget.Id = toolkit::ObjectId::New();
  budget.BMId = "PJ2";
  SaveRow(budget);

  const std::vector<M> rows = CountryRows("PJ1");
  ASSERT_EQ(rows.size(), 5u);  // Twin twice
  EXPECT_EQ(rows[0].GetFloat64("Projection"), 2.0);
  EXPECT_FALSE(rows[0].Get("NAProjection").Bool());
  // The actual plus the remaining budget, over the target: (50 + 100) / 200 = 0.75.
  EXPECT_EQ(rows[1].GetFloat64("BudgetProjection"), 0.75);
  // The gap is the ratio less 1: 125 / 100 - 1 = 0.25 here, and 80 / 100 - 1 = -0.2 for Twin.
  // OverTarget equals a positive gap but stays at 0 for a negative one.
  EXPECT_EQ(rows[2].GetFloat64("Gap"), 0.25);
  EXPECT_EQ(rows[2].GetFloat64("OverTarget"), 0.25);
  EXPECT_FALSE(rows[2].Get("NAGap").Bool());
  EXPECT_EQ(rows[3].GetFloat64("Gap"), -0.2);
  EXPECT_EQ(rows[3].GetFloat64("OverTarget"), 0);

  const std::vector<M> lower = CountryRows("PJ2");
  ASSERT_EQ(lower.size(), 1u);
  // The same numbers as the Singapore row of PJ1, which gave 0.75; the direction of the metric
  // alone changes the result.
  EXPECT_EQ(lower[0].GetFloat64("BudgetProjection"), 0.2);
}

// USA has its actual marked and Singapore its target. One marked side is enough to make the gap
// unavailable.
TEST_F(Analysis, MarkersClearTheirValuesAndTheGap) {
  Define(301, "MK1", 0);
  SaveRow(Value2("MK1", "USA", 2017, 3, 100, kAnalysisMarker));
  SaveRow(Value2("MK1", "USA", 2016, 3, 100, 40));
  SaveRow(Value2("MK1", "Singapore", 2017, 3, kAnalysisMarker, 1000));

  const std::vector<M> rows = CountryRows("MK1");
  ASSERT_EQ(rows.size(), 2u);
  const M& a = rows[0];
  EXPECT_EQ(a.GetFloat64("Actual"), 0);
  EXPECT_TRUE(a.Get("NAActual").Bool());
  EXPECT_EQ(a.GetFloat64("ActualPercentage"), 0);
  EXPECT_EQ(a.GetFloat64("Gap"), 0);
  EXPECT_TRUE(a.Get("NAGap").Bool());
  EXPECT_EQ(a.GetFloat64("OverTarget"), 0);
  // Last year's 40 is a real value and is still reported, but without an actual for this year
  // there is nothing to compare it with.
  EXPECT_TRUE(a.Get("NAYoY").Bool());
  EXPECT_EQ(a.GetFloat64("LastYearActual"), 40);
  // The ratio with the actual taken as 0 (lower is better: no divisor).
  EXPECT_EQ(a.GetFloat64("ActualPercent"), 0);

  const M& t = rows[1];
  EXPECT_EQ(t.GetFloat64("Target"), 0);
  EXPECT_TRUE(t.Get("NATarget").Bool());
  EXPECT_EQ(t.GetFloat64("ActualPercent"), 0);
  // The two ratios part here. ActualPercent takes the marked target as 0, so 0 / 1000 = 0, while
  // ActualPercentage divides the stored marker itself by 1000.
  EXPECT_DOUBLE_EQ(t.GetFloat64("ActualPercentage"), kAnalysisMarker / 1000);
  EXPECT_TRUE(t.Get("NAGap").Bool());
  EXPECT_EQ(t.GetFloat64("Gap"), 0);
}

// CH1 is chained to OLD1, so last year's value must be OLD1's 77; the 11 stored under CH1 for 2016
// is there to be ignored. CH2 has no chain and finds 33 under its own id.
TEST_F(Analysis, LastYearIsLookedUpUnderTheChainOrTheMetricsOwnId) {
  Define(401, "CH1", 1, "OLD1");
  SaveRow(Value2("CH1", "USA", 2017, 3, 100, 50));
  SaveRow(Value2("CH1", "USA", 2016, 3, 100, 11));
  SaveRow(Value2("OLD1", "USA", 2016, 3, 100, 77));
  Define(402, "CH2", 1);
  SaveRow(Value2("CH2", "USA", 2017, 3, 100, 50));
  SaveRow(Value2("CH2", "USA", 2016, 3, 100, 33));
  ASSERT_EQ(CountryRows("CH1").size(), 1u);
  EXPECT_EQ(CountryRows("CH1")[0].GetFloat64("LastYearActual"), 77);
  ASSERT_EQ(CountryRows("CH2").size(), 1u);
  EXPECT_EQ(CountryRows("CH2")[0].GetFloat64("LastYearActual"), 33);
}

// Values exist both for the period (2017) and for the ranked year (2160), so the empty results can
// come from nothing but the absent definition.
TEST_F(Analysis, AMetricTheDefinitionsDoNotListBuildsNoRow) {
  SaveRow(Value2("ND1", "USA", 2017, 3, 100, 50));
  SaveRow(Value2("ND1", "USA", 2160, 3, 100, 50));
  const M data = AnalysisData("ND1", "20170301");
  EXPECT_TRUE(data.Get("CountryAnalysis").IsList() && data.Get("CountryAnalysis").Len() == 0);
  const Value ranking = data.Get("FullYearRanking");
  ASSERT_TRUE(ranking.IsList());
  ASSERT_EQ(ranking.Len(), 12u);
  // A month without rows is nil and not an empty list, and the twelve places remain.
  for (const auto& m : ranking.Items()) EXPECT_TRUE(m.IsNil());
}

// The months' ranking rows, by country name.
std::vector<std::vector<std::string>> RankedNames(const Value& ranking) {
  std::vector<std::vector<std::string>> out;
  for (const auto& month : ranking.Items()) {
    std::vector<std::string> names;
    // A nil month becomes an empty list of names, so position 2 is still March and position 4
    // still May.
    if (month.IsList())
      for (const auto& r : month.Items()) names.push_back(r.AsM().GetString("Name"));
    out.push_back(names);
  }
  return out;
}

// FY1 and FY2 differ in type, FY2 and FY3 in direction, and all three get the same values. In
// March the actuals are 90, 50 and -3: the higher-is-better metrics start with Singapore and end
// with China, and FY3 reverses this.
TEST_F(Analysis, FullYearRankingOrdersEachMonthByTheMetricsKind) {
  Define(1, "FY1", 1, "", "count", 2161);
  Define(2, "FY2", 1, "", "spot", 2161);
  Define(3, "FY3", 0, "", "spot", 2161);
  // Defined for 2162 as well but given no values there, for the last check of this test.
  Define(1, "FY1", 1, "", "count", 2162);
  for (const char* id : {"FY1", "FY2", "FY3"}) {
    SaveRow(Value2(id, "USA", 2161, 3, 100, 50));
    SaveRow(Value2(id, "Singapore", 2161, 3, 100, 90));
    SaveRow(Value2(id, "China", 2161, 3, 10, -3));
    SaveRow(Value2(id, "Twin", 2161, 5, 10, kAnalysisMarker));
    SaveRow(Value2(id, "USA", 2161, 5, 10, 4));
    SaveRow(Value2(id, "Singapore", 2161, 5, 10, -2));
  }
  using Names = std::vector<std::string>;
  // The payload's geography and period narrow nothing.
  const std::string narrow = R"(,"Region":"AME","Country":"USA")";
  // The period lies in November 2016, yet the ranking covers the twelve months of 2161, as it goes
  // by the scorecard year.
  const Value fy1 = AnalysisData("FY1", "20161101", 2161, narrow).Get("FullYearRanking");
  ASSERT_TRUE(fy1.IsList() && fy1.Len() == 12u);
  auto m = RankedNames(fy1);
  EXPECT_EQ(m[2], (Names{"Singapore", "USA", "China"}));
  for (int i : {0, 1, 3, 5, 6, 7, 8, 9, 10, 11}) EXPECT_TRUE(fy1.Items()[i].IsNil()) << i;
  ASSERT_EQ(m[4].size(), 4u);  // Twin twice in the master
  EXPECT_EQ(m[4][0], "USA");
  const M first = fy1.Items()[2].Items()[0].AsM();
  EXPECT_EQ(first.GetString("RegionName"), "ASA");
  // CountryCode carries the country's name here and not the short code "SG" from the master.
  EXPECT_EQ(first.GetString("CountryCode"), "Singapore");
  EXPECT_FALSE(first.Has("OverTarget"));

  m = RankedNames(AnalysisData("FY2", "20170301", 2161).Get("FullYearRanking"));
  EXPECT_EQ(m[2], (Names{"Singapore", "USA", "China"}));
  EXPECT_EQ(m[4].front(), "USA");
  EXPECT_EQ(m[4].back(), "Singapore");  // the unavailable actuals sort as 0, between 4 and -2

  m = RankedNames(AnalysisData("FY3", "20170301", 2161).Get("FullYearRanking"));
  EXPECT_EQ(m[2], (Names{"China", "USA", "Singapore"}));
  // Lower is better, so May runs -2, 0, 0, 4: Singapore first, the two unavailable Twin rows
  // between, USA last.
  EXPECT_EQ(m[4].front(), "Singapore");
  EXPECT_EQ(m[4].back(), "USA");

  const Value none = AnalysisData("FY1", "20170301", 2162).Get("FullYearRanking");
  ASSERT_TRUE(none.IsList() && none.Len() == 12u);
  for (const auto& v : none.Items()) EXPECT_TRUE(v.IsNil());
}

TEST_F(Analysis, AFailedRankingReadLeavesTheCountryAnalysis) {
  Define(11, "FR1", 1, "", "", 2161);
  SaveRow(Value2("FR1", "USA", 2017, 3, 100, 50));
  // Five country documents: the country analysis makes two reads each; the next read is the ranking's.
  failing_store::FailOperations fail(failing_store::FailNth("READ", "BusinessMetricsData", 11));
  const M data = AnalysisData("FR1", "20170301", 2161);
  const std::vector<M> rows = Rows(data.Get("CountryAnalysis"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].GetString("Name"), "USA");
  // The error text takes the place of the list. Checking the kind first turns a wrong kind into a
  // plain mismatch with "".
  EXPECT_EQ(data.Get("FullYearRanking").IsString() ? data.Get("FullYearRanking").Str() : "", "injected failure");
}

TEST_F(Analysis, AFailedValueReadAnswersTheErrorTextForBoth) {
  Define(12, "FR2", 1, "", "", 2161);
  SaveRow(Value2("FR2", "USA", 2017, 3, 100, 50));
  // Every read of the values fails, so unlike the test before, the country analysis is hit as
  // well. The row is stored beforehand, so an empty collection cannot explain the result.
  failing_store::FailOperations fail(failing_store::FailEvery("READ", "BusinessMetricsData"));
  const M data = AnalysisData("FR2", "20170301", 2161);
  EXPECT_EQ(data.Get("CountryAnalysis").IsString() ? data.Get("CountryAnalysis").Str() : "", "injected failure");
  EXPECT_EQ(data.Get("FullYearRanking").IsString() ? data.Get("FullYearRanking").Str() : "", "injected failure");
}

TEST_F(Analysis, AnUnopenableDefinitionsQueryAnswersAFailureResult) {
  Define(13, "FR3", 1, "", "", 2161);
  failing_store::FailOperations fail(failing_store::FailEvery("READ", "cb_2161_BusinessDriverL1"));
  const M data = AnalysisData("FR3", "20170301", 2161);
  const Value ca = data.Get("CountryAnalysis");
  // A failed read of the definitions has another shape than a failed read of the values: a nested
  // result with IsError and Message in place of a bare text, while the outer answer still reports
  // success.
  ASSERT_TRUE(ca.IsMap()) << static_cast<int>(ca.Kind());
  EXPECT_TRUE(ca.AsM().Get("IsError").Bool());
  EXPECT_EQ(ca.AsM().GetString("Message"), "injected failure");
}

TEST_F(Analysis, AnUndecodablePayloadAnswersAFailure) {
  // Posted directly, because AnalysisData expects an outer success, and here it is the outer
  // answer that must report the error.
  Answer a = PostAnalysis("getdata", "{not json");
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  EXPECT_TRUE(a.json.AsM().Get("IsError").Bool());
}

}  // namespace
}  // namespace webcb_scorecard_test
