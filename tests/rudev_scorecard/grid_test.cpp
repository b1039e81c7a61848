// The scorecard grid engine on the embedded store of rud-ev's loopback server: the three views and their
// columns, the two levels, the latest month and the reference month of the rolling values, the fields of
// a metric without rows, the not-available case and a failure of each of the four reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/rud-ev/controllers/stagingarea/staging_area_controller.h"
#include "failing_store/failing_store.h"
#include "rudev_controllers/fixture.h"
#include "rudev_scorecard/scorecard_seed.h"
#include "toolkit/json.h"

namespace rudev_scorecard_test {
namespace {

using rudev::controllers::StagingAreaController;
using rudev::controllers::scorecard::GridResult;
using toolkit::M;
using toolkit::Value;

constexpr int64_t kY = 2150;

class Grid : public rudev_controllers_test::ServerTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    SeedMasters(base_->Ctx->Connection);
  }
  static dalven::ConnectionPtr Conn() { return base_->Ctx->Connection; }
  static void Add(const rudev::BusinessMetricsDataModel& row) { Insert(Conn(), row); }

  static GridResult Run(const std::string& fx, const std::string& region, const std::string& country,
                        const std::string& year = std::to_string(kY), const std::string& month = "") {
    GridResult r = StagingAreaController::ProcessData(Conn(), false, fx, region, country, year, month);
    EXPECT_FALSE(r.Err) << r.Err.Text();
    return r;
  }
  static const rudev::BusinessMetric& MetricOf(const GridResult& r, const std::string& id) {
    for (const auto& c : r.Categories)
      for (const auto& m : c.BusinessMetric)
        if (m.Id == id) return m;
    static const rudev::BusinessMetric none;
    ADD_FAILURE() << "no metric " << id;
    return none;
  }
  // columnsInfo as the page reads it (written to JSON and read back).
  static M Info(const GridResult& r) {
    auto [tree, err] = toolkit::ParseJson(toolkit::Jsonify(Value(r.ColumnsInfo)));
    EXPECT_FALSE(err);
    return tree.AsM();
  }
  static std::vector<int64_t> RollingMonths(const rudev::BusinessMetric& m) {
    std::vector<int64_t> months;
    for (const auto& v : m.RollingValue) {
      months.push_back(v.YearMonth);
      EXPECT_EQ(v.Period.Year() * 100 + v.Period.Month(), v.YearMonth);
      EXPECT_EQ(v.Period.Day(), 1);
    }
    return months;
  }
};

TEST_F(Grid, GlobalViewTotalsColumnsAndYearFigures) {
  const std::string fx = "gv";
  Add(Row("BM1", "GLOBAL", fx, kY, 17, 110, 100));
  Add(Row("BM1", "GLOBAL", fx, kY, 18, 0, 400));
  Add(Row("BM1", "GLOBAL", fx, kY - 1, 18, 500, 0));
  Add(Row("BM1", "GLOBAL", fx, kY, 2, 30));
  Add(Row("BM1", "GLOBAL", fx, kY, 3, 40));
  Add(Row("BM1", "GLOBAL", fx, kY, 3, 2));  // summed into March
  Add(Row("BM1", "GCNA ex CF", fx, kY, 17, 50, 40));
  Add(Row("BM1", "AME", fx, kY, 17, 10, 20));
  Add(Row("BM1", "EA", fx, kY, 17, 999, 1));  // not a column of the whole bank
  Add(Row("BM5", "GLOBAL", fx, kY, 17, 90, 100));
  Add(Row("BM1", "GLOBAL", "other", kY, 17, 7777, 1));

  const GridResult r = Run(fx, "GLOBAL", "GLOBAL");
  const M info = Info(r);
  EXPECT_EQ(info.GetString("ColumnTitleTotal"), "RB Total");
  EXPECT_EQ(info.GetString("ColumnTitle1"), "GCNA ex CF");
  EXPECT_EQ(info.GetString("ColumnTitle2"), "ASA ex THPH");
  EXPECT_EQ(info.GetString("ColumnTitle3"), "AME");
  EXPECT_EQ(info.GetString("ColumnTitleCountry"), "");
  EXPECT_EQ(info.GetInt("LatestMonth"), 3);

  const auto& bm1 = MetricOf(r, "BM1");
  EXPECT_DOUBLE_EQ(bm1.CurrentYTDValue, 110);
  EXPECT_DOUBLE_EQ(bm1.TargetValue, 400);
  EXPECT_DOUBLE_EQ(bm1.BaseLineValue, 500);
  EXPECT_EQ(bm1.LatestYearMonth, kY * 100 + 3);
  EXPECT_EQ(bm1.DecimalFormat, "0");
  EXPECT_TRUE(bm1.MetricFiles.empty());
  EXPECT_DOUBLE_EQ(bm1.YTDvsBudgetRB, 10);
  EXPECT_DOUBLE_EQ(bm1.YTDvsBudgetRBPercent, 0.1);
  EXPECT_DOUBLE_EQ(bm1.YTDvsBudgetGCNA, 0.25);
  EXPECT_DOUBLE_EQ(bm1.YTDvsBudgetGCNAValue, 10);
  EXPECT_DOUBLE_EQ(bm1.YTDvsBudgetASA, 0);
  EXPECT_DOUBLE_EQ(bm1.YTDvsBudgetAME, -0.5);
  EXPECT_DOUBLE_EQ(bm1.YTDvsBudgetAMEValue, -10);
  EXPECT_DOUBLE_EQ(bm1.YTDvsBudgetCountry, 0);
  EXPECT_EQ(bm1.YTDvsBudgetGCNAType, "period");
  EXPECT_EQ(bm1.YTDvsBudgetCountryType, "period");
  EXPECT_EQ(RollingMonths(bm1), (std::vector<int64_t>{kY * 100 + 3, kY * 100 + 2, kY * 100 + 1}));
  // Lower is better: 90 against 100 is 10 better.
  EXPECT_DOUBLE_EQ(MetricOf(r, "BM5").YTDvsBudgetRB, 10);
  EXPECT_DOUBLE_EQ(MetricOf(r, "BM5").YTDvsBudgetRBPercent, 0.1);

  // First level: the twenty periods of the year, each with its list; the year before only where rows are.
  const M level1 = info.Get("data1stLevel").AsM().Get("BM1").AsM();
  for (int p = 1; p <= 20; ++p) {
    const M entry = level1.Get(std::to_string(kY * 100 + p)).AsM();
    ASSERT_FALSE(entry.IsNil()) << p;
    EXPECT_TRUE(entry.Get("Details").IsList()) << p;
  }
  EXPECT_EQ(level1.Get(std::to_string(kY * 100 + 1)).AsM().Get("Details").Len(), 0u);
  EXPECT_EQ(level1.Get(std::to_string(kY * 100 + 3)).AsM().Get("Details").Len(), 2u);
  EXPECT_DOUBLE_EQ(level1.Get(std::to_string(kY * 100 + 3)).AsM().GetFloat64("Actual"), 42);
  EXPECT_FALSE(level1.Has(std::to_string((kY - 1) * 100 + 17)));
  EXPECT_EQ(level1.Get(std::to_string((kY - 1) * 100 + 18)).AsM().Get("Details").Len(), 1u);
  // Second level: the three region codes only, no row lists.
  const M level2 = info.Get("data2ndLevel").AsM();
  EXPECT_TRUE(level2.Has("GCNA ex CF"));
  EXPECT_TRUE(level2.Has("AME"));
  EXPECT_FALSE(level2.Has("EA"));
  EXPECT_FALSE(level2.Has("GLOBAL"));
  const M ame = level2.Get("AME").AsM().Get("BM1").AsM();
  EXPECT_EQ(ame.Len(), 20u);
  EXPECT_TRUE(ame.Get(std::to_string(kY * 100 + 17)).AsM().Get("Details").IsNil());
}

TEST_F(Grid, AMetricWithoutRowsKeepsItsStoredFiguresApartFromTheResetFields) {
  const GridResult r = Run("none", "GLOBAL", "GLOBAL");
  const auto& m = MetricOf(r, "BMX");
  EXPECT_DOUBLE_EQ(m.TargetValue, 7);
  EXPECT_DOUBLE_EQ(m.BaseLineValue, 8);
  EXPECT_DOUBLE_EQ(m.YTDvsBudgetRB, 3);
  EXPECT_DOUBLE_EQ(m.YTDvsBudgetGCNA, 4);
  EXPECT_DOUBLE_EQ(m.CurrentYTDValue, 0);
  EXPECT_EQ(m.LatestYearMonth, 0);
  EXPECT_EQ(m.DecimalFormat, "0");
  EXPECT_TRUE(m.RollingValue.empty());
  EXPECT_TRUE(m.MetricFiles.empty());
  EXPECT_EQ(Info(r).GetInt("LatestMonth"), 0);
}

TEST_F(Grid, RegionViewColumnsFromTheTopCountries) {
  const std::string fx = "rv";
  Add(Row("BM1", "ASA", fx, kY, 17, 60, 50));
  for (int i = 1; i <= 5; ++i) Add(Row("BM1", "C" + std::to_string(i), fx, kY, 17, 10.0 * i, 10));
  Add(Row("BM1", "global", fx, kY, 17, 33, 30));
  Add(Row("BM1", "GLOBAL", fx, kY, 17, 1000, 30));

  const GridResult r = Run(fx, "asa", "GLOBAL");
  const M info = Info(r);
  // Its records name the regions "Asia" and "South Asia": the total is the major region's.
  EXPECT_EQ(info.GetString("ColumnTitleTotal"), "ASA Total");
  EXPECT_EQ(info.GetString("ColumnTitle1"), "Country 1");
  EXPECT_EQ(info.GetString("ColumnTitle2"), "Country 2");
  EXPECT_EQ(info.GetString("ColumnTitle3"), "Country 3");
  EXPECT_EQ(info.GetString("ColumnTitleCountry"), "Country 4");
  // The total rows are those of the code exactly as sent: "asa" holds none.
  EXPECT_FALSE(info.Get("data1stLevel").AsM().Has("BM1"));
  const auto& lower = MetricOf(r, "BM1");
  EXPECT_DOUBLE_EQ(lower.YTDvsBudgetGCNAValue, 0);  // no total rows: the metric is skipped

  const GridResult asa = Run(fx, "ASA", "GLOBAL");
  const auto& m = MetricOf(asa, "BM1");
  EXPECT_DOUBLE_EQ(m.CurrentYTDValue, 60);
  EXPECT_DOUBLE_EQ(m.YTDvsBudgetGCNAValue, 0);   // C1: 10 against 10
  EXPECT_DOUBLE_EQ(m.YTDvsBudgetASAValue, 10);   // C2
  EXPECT_DOUBLE_EQ(m.YTDvsBudgetAMEValue, 20);   // C3
  EXPECT_DOUBLE_EQ(m.YTDvsBudgetCountryValue, 30);  // C4; C5 is ignored
  EXPECT_DOUBLE_EQ(m.YTDvsBudgetCountry, 3);

  // A major region whose records name one region is titled by it.
  EXPECT_EQ(Info(Run(fx, "EUR", "GLOBAL")).GetString("ColumnTitleTotal"), "Europe Total");

  // "global" in lower case is a region view of its own code.
  const GridResult g = Run(fx, "global", "GLOBAL");
  EXPECT_EQ(Info(g).GetString("ColumnTitleTotal"), "");
  EXPECT_EQ(Info(g).GetString("ColumnTitle1"), "");
  EXPECT_DOUBLE_EQ(MetricOf(g, "BM1").CurrentYTDValue, 33);
}

TEST_F(Grid, CountryViewSumsEveryCodeOfTheCountry) {
  const std::string fx = "cv";
  Add(Row("BM1", "D1", fx, kY, 17, 40, 50));
  Add(Row("BM1", "D2", fx, kY, 17, 80, 50));
  Add(Row("BM1", "US", fx, kY, 17, 1000, 50));

  const GridResult r = Run(fx, "EUR", "duo");
  const M info = Info(r);
  EXPECT_EQ(info.GetString("ColumnTitleTotal"), "duo Total");
  for (const char* key : {"ColumnTitle1", "ColumnTitle2", "ColumnTitle3", "ColumnTitleCountry"})
    EXPECT_EQ(info.GetString(key), "") << key;
  const auto& m = MetricOf(r, "BM1");
  EXPECT_DOUBLE_EQ(m.CurrentYTDValue, 120);  // both codes of the country
  EXPECT_DOUBLE_EQ(m.YTDvsBudgetRB, 20);
  EXPECT_DOUBLE_EQ(m.YTDvsBudgetGCNAValue, 20);  // column 1: the country's codes
  EXPECT_DOUBLE_EQ(m.YTDvsBudgetGCNA, 0.2);
  for (double v : {m.YTDvsBudgetASA, m.YTDvsBudgetASAValue, m.YTDvsBudgetAME, m.YTDvsBudgetAMEValue, m.YTDvsBudgetCountry,
                   m.YTDvsBudgetCountryValue})
    EXPECT_DOUBLE_EQ(v, 0);

  // A country no region record carries reads no total rows (not every code of the scenario).
  const GridResult unknown = Run(fx, "EUR", "Atlantis");
  EXPECT_EQ(Info(unknown).GetString("ColumnTitleTotal"), "Atlantis Total");
  EXPECT_EQ(Info(unknown).Get("data1stLevel").AsM().Len(), 0u);
  EXPECT_DOUBLE_EQ(MetricOf(unknown, "BM1").CurrentYTDValue, 0);
}

TEST_F(Grid, ReferenceMonthOfTheRollingValues) {
  const std::string fx = "months";
  Add(Row("BM3", "GLOBAL", fx, kY, 7, 70));
  Add(Row("BM3", "GLOBAL", fx, kY, 4, 40));
  Add(Row("BM3", "GLOBAL", fx, 2016, 2, 5));
  // Without a month: the latest month with data and the two before it.
  const GridResult latest = Run(fx, "GLOBAL", "GLOBAL");
  const auto& bm3 = MetricOf(latest, "BM3");
  EXPECT_EQ(RollingMonths(bm3), (std::vector<int64_t>{kY * 100 + 7, kY * 100 + 6, kY * 100 + 5}));
  EXPECT_DOUBLE_EQ(bm3.RollingValue[0].Value, 70 - 40);  // A(0) - A(3): July minus April
  EXPECT_EQ(bm3.RollingValue[0].ValueType, "$") << "a difference of two months, in the metric's unit";
  // A month given: the three months before it, whatever the latest month.
  const GridResult may = Run(fx, "GLOBAL", "GLOBAL", std::to_string(kY), "5");
  EXPECT_EQ(RollingMonths(MetricOf(may, "BM3")), (std::vector<int64_t>{kY * 100 + 4, kY * 100 + 3, kY * 100 + 2}));
  EXPECT_EQ(Info(may).GetInt("LatestMonth"), 7);
  // A month that is no number reads 0: the three months before January of the year before.
  EXPECT_EQ(RollingMonths(MetricOf(Run(fx, "GLOBAL", "GLOBAL", std::to_string(kY), "x5"), "BM3")),
            (std::vector<int64_t>{(kY - 1) * 100 + 11, (kY - 1) * 100 + 10, (kY - 1) * 100 + 9}));
  // 2016 without a month: December to October of 2016.
  EXPECT_EQ(RollingMonths(MetricOf(Run(fx, "GLOBAL", "GLOBAL", "2016"), "BM3")),
            (std::vector<int64_t>{201612, 201611, 201610}));
}

TEST_F(Grid, NegativeActualsMoveTheMetricsMonthButNotTheLatestMonth) {
  const std::string fx = "negative";
  Add(Row("BM3", "GLOBAL", fx, kY, 5, -8));
  Add(Row("BM3", "GLOBAL", fx, kY, 2, -3));
  const GridResult r = Run(fx, "GLOBAL", "GLOBAL");
  EXPECT_EQ(Info(r).GetInt("LatestMonth"), 0);
  const auto& m = MetricOf(r, "BM3");
  EXPECT_EQ(m.LatestYearMonth, kY * 100 + 5);
  EXPECT_EQ(RollingMonths(m), (std::vector<int64_t>{(kY - 1) * 100 + 12, (kY - 1) * 100 + 11, (kY - 1) * 100 + 10}));

  Add(Row("BM1", "GLOBAL", fx, kY, 1, 5));
  Add(Row("BM1", "GLOBAL", fx, kY, 4, -5));
  const GridResult both = Run(fx, "GLOBAL", "GLOBAL");
  EXPECT_EQ(Info(both).GetInt("LatestMonth"), 1);
  EXPECT_EQ(MetricOf(both, "BM1").LatestYearMonth, kY * 100 + 4);
}

TEST_F(Grid, SecondLevelKeepsTheLaterRowFirstLevelSums) {
  const std::string fx = "later";
  Add(Row("BM1", "C1", fx, kY, 17, 5, 1));
  Add(Row("BM1", "C1", fx, kY, 17, 9, 3));
  Add(Row("BM1", "ASA", fx, kY, 17, 5, 1));
  Add(Row("BM1", "ASA", fx, kY, 17, 9, 3));
  const GridResult r = Run(fx, "ASA", "GLOBAL");
  const M info = Info(r);
  const M c1 = info.Get("data2ndLevel").AsM().Get("C1").AsM().Get("BM1").AsM().Get(std::to_string(kY * 100 + 17)).AsM();
  EXPECT_DOUBLE_EQ(c1.GetFloat64("Actual"), 9);
  EXPECT_DOUBLE_EQ(c1.GetFloat64("Budget"), 3);
  EXPECT_TRUE(c1.Get("Details").IsNil());
  EXPECT_FALSE(info.Get("data2ndLevel").AsM().Has("C2"));  // codes without rows have no entries
  const M total = info.Get("data1stLevel").AsM().Get("BM1").AsM().Get(std::to_string(kY * 100 + 17)).AsM();
  EXPECT_DOUBLE_EQ(total.GetFloat64("Actual"), 14);
  EXPECT_EQ(total.Get("Details").Len(), 2u);
  EXPECT_DOUBLE_EQ(MetricOf(r, "BM1").YTDvsBudgetGCNAValue, 6);
}

// The second level lists a code for a metric only where a row of it was given a scenario: a region total
// summed from no country row ("None") is no entry, so the page shows its column without a figure; a total
// of rows given a budget alone, or a row stored before the scenarios were kept, is one.
TEST_F(Grid, SecondLevelLeavesOutTotalsSummedFromNoRow) {
  const std::string fx = "none";
  const auto given = [&](const std::string& code, toolkit::NullableList<std::string> scenarios) {
    rudev::BusinessMetricsDataModel row = Row("BM1", code, fx, kY, 17, 0, 0);
    row.Scenarios = std::move(scenarios);
    Add(row);
  };
  given("GCNA ex CF", {std::string(rudev::kScenarioNone)});
  given("ASA ex THPH", {std::string(rudev::kScenarioBudget)});
  given("AME", {});
  const M level2 = Info(Run(fx, "GLOBAL", "GLOBAL")).Get("data2ndLevel").AsM();
  EXPECT_FALSE(level2.Has("GCNA ex CF"));
  EXPECT_TRUE(level2.Has("ASA ex THPH"));
  EXPECT_TRUE(level2.Has("AME"));
}

// Actuals without any budget: the better/worse and colour rules answer as for a budget of 0, and the first
// level shows which periods had rows, so the page can tell "no target" from a figure.
TEST_F(Grid, ActualsWithoutBudgetRows) {
  const std::string fx = "nobudget";
  Add(Row("BMNA", "GLOBAL", fx, kY, 17, 25));
  Add(Row("BMNA", "GLOBAL", fx, kY, 3, 25));
  const GridResult r = Run(fx, "GLOBAL", "GLOBAL");
  const auto& m = MetricOf(r, "BMNA");
  EXPECT_DOUBLE_EQ(m.YTDvsBudgetRBPercent, 0);
  EXPECT_DOUBLE_EQ(m.YTDvsBudgetRB, 25);
  EXPECT_DOUBLE_EQ(m.TargetValue, 0);
  EXPECT_EQ(StagingAreaController::GetRAGColor(m.YTDvsBudgetRBPercent, M()), "amber");
  const M level1 = Info(r).Get("data1stLevel").AsM().Get("BMNA").AsM();
  EXPECT_EQ(level1.Get(std::to_string(kY * 100 + 17)).AsM().Get("Details").Len(), 1u);
  EXPECT_EQ(level1.Get(std::to_string(kY * 100 + 18)).AsM().Get("Details").Len(), 0u);  // no full-year row
  EXPECT_EQ(level1.Get(std::to_string(kY * 100 + 4)).AsM().Get("Details").Len(), 0u);
}

TEST_F(Grid, AFailureOfEachReadEndsTheCallWithItsError) {
  const std::string fx = "fails";
  Add(Row("BM1", "GLOBAL", fx, kY, 17, 1, 1));
  Add(Row("BM1", "AME", fx, kY, 17, 1, 1));
  struct Case {
    const char* what;
    failing_store::OperationRule rule;
  } cases[] = {
      {"categories", failing_store::FailEvery("READ", "BusinessDriverL1")},
      {"region master", failing_store::FailEvery("READ", "Region")},
      {"total rows", failing_store::FailNth("READ", "BusinessMetricsData", 1)},
      {"detail rows", failing_store::FailNth("READ", "BusinessMetricsData", 2)},
  };
  for (auto& c : cases) {
    failing_store::FailOperations fail(c.rule);
    auto [conn, err] = base_->PrepareConnection();
    ASSERT_FALSE(err) << err.Text();
    const GridResult r = StagingAreaController::ProcessData(conn, false, fx, "GLOBAL", "GLOBAL", std::to_string(kY), "");
    EXPECT_TRUE(r.Err) << c.what;
    EXPECT_NE(r.Err.Text().find("injected failure"), std::string::npos) << c.what << ": " << r.Err.Text();
    EXPECT_TRUE(r.Categories.empty()) << c.what;
    EXPECT_TRUE(r.ColumnsInfo.IsNil() || r.ColumnsInfo.Len() == 0) << c.what;
    conn->Close();
  }
  // The same reads pass again afterwards.
  EXPECT_DOUBLE_EQ(MetricOf(Run(fx, "GLOBAL", "GLOBAL"), "BM1").CurrentYTDValue, 1);
}

}  // namespace
}  // namespace rudev_scorecard_test
