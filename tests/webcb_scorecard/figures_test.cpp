// The figures of one key metric from its published value rows on the embedded store: the choice of the
// row, the freshness test, the budget comparison, the not-available outcomes and the region and country
// entries.
#include <gtest/gtest.h>

#include <string>

#include "apps/shared/scorecard_rules.h"
#include "apps/web-cb/controllers/scorecard/scorecard_figures.h"
#include "webcb_scorecard/scorecard_support.h"

namespace webcb_scorecard_test {
namespace {

namespace sc = webcb::controllers::scorecard;
using appshared::kNotAvailableNumber;

// Each test saves value rows, passes a metric through Run and checks the figures in the returned
// copy; no HTTP request is involved. The tests use separate metric ids, so a row left in the value
// table by one test cannot change the period chosen in another.
class Figures : public ScorecardServer {
 protected:
  // The figures of the metric for the whole bank with region column "AME" and country column "SG".
  static webcb::BusinessMetric Run(webcb::BusinessMetric m, const std::string& country = "GLOBAL") {
    // ComputeFigures fills the metric in place. As m is taken by value, the caller's metric keeps
    // its stored fields and can be run again with one field changed.
    sc::ComputeFigures(Store(), "BusinessMetricsData", m, {country, std::string("GLOBAL"), {"AME"}, {"SG"}});
    return m;
  }
};

TEST_F(Figures, TheLastAvailableRowGivesThePeriodAndItsTargetAndBaseline) {
  SaveRow(Row("BF1", "GLOBAL", 2018, 2, 10));
  SaveRow(Row("BF1", "GLOBAL", 2018, 3, 30));
  // April is the later month but has no actual, so the choice falls back to March and its 30.
  // Taking the newest row without looking at the flag would give 40.
  auto april = Row("BF1", "GLOBAL", 2018, 4, 40);
  april.NAActual = true;
  SaveRow(april);
  const webcb::BusinessMetric m = Run(Metric("BF1"));
  EXPECT_EQ(m.CurrentYTDValue, 30);
  EXPECT_EQ(m.CurrentValue, 30);
  EXPECT_EQ(m.CurrentPeriodStr, "20180301");
  EXPECT_EQ(m.TargetPeriodStr, "20180301");
  EXPECT_EQ(m.BaseLinePeriodStr, "20180301");
  EXPECT_EQ(m.CurrentPeriod, toolkit::Time::Date(2018, 3, 1));
  EXPECT_EQ(m.TargetValue, 1003);
  EXPECT_EQ(m.BaseLineValue, 503);
  EXPECT_EQ(m.Display, "green");
  EXPECT_FALSE(m.NAActual);
  EXPECT_FALSE(m.NABudget);
}

TEST_F(Figures, RowsAllNotAvailableShowTheOldestWithActualAndBudgetNotAvailable) {
  // Saving in the order 5, 3, 4 makes the oldest month neither the first nor the last row written,
  // so the result must come from comparing periods. March gives 10 * 3 = 30.
  for (int month : {5, 3, 4}) {
    auto r = Row("BF2", "GLOBAL", 2018, month, 10.0 * month);
    r.NAActual = true;
    SaveRow(r);
  }
  const webcb::BusinessMetric m = Run(Metric("BF2"));
  EXPECT_EQ(m.CurrentPeriodStr, "20180301");
  EXPECT_EQ(m.CurrentYTDValue, 30);
  EXPECT_TRUE(m.NAActual);
  EXPECT_TRUE(m.NABudget);
}

TEST_F(Figures, NoRowsGiveZerosAndEveryFlag) {
  webcb::BusinessMetric stored = Metric("BF3");
  // The stored fields start out non-zero, which makes the zeros below proof that the computation
  // cleared them.
  stored.CurrentYTDValue = 7;
  stored.TargetValue = 8;
  stored.Display = "red";
  stored.CurrentPeriod = toolkit::Time::Date(2017, 1, 1);
  stored.CurrentPeriodStr = "20170101";
  const webcb::BusinessMetric m = Run(stored);
  EXPECT_EQ(m.CurrentYTDValue, 0);
  EXPECT_EQ(m.CurrentValue, 0);
  EXPECT_EQ(m.TargetValue, 0);
  EXPECT_EQ(m.BaseLineValue, 0);
  EXPECT_EQ(m.CurrentYTDValueVsBudget, 0);
  EXPECT_TRUE(m.CurrentPeriod.IsZero());
  EXPECT_EQ(m.CurrentPeriodStr, "20170101");  // the texts keep their stored values
  EXPECT_EQ(m.Display, "");
  EXPECT_TRUE(m.NAActual && m.NABudget && m.NABaseline && m.NATarget);
  ASSERT_EQ(m.RegionalData.size(), 1u);
  EXPECT_EQ(m.RegionalData[0].Name, "AME");
  EXPECT_TRUE(m.RegionalData[0].NAActual && m.RegionalData[0].NABudget);
  // Without a row, a region entry is flagged for actual and budget alone, while the country entry
  // below carries all four flags.
  EXPECT_FALSE(m.RegionalData[0].NABaseline || m.RegionalData[0].NATarget);
  ASSERT_EQ(m.CountryData.size(), 1u);
  EXPECT_EQ(m.CountryData[0].Name, "SG");
  const auto& c = m.CountryData[0];
  EXPECT_TRUE(c.NAActual && c.NABudget && c.NABaseline && c.NATarget);
}

TEST_F(Figures, BudgetComparisonFollowsTheMetricsDirection) {
  struct Case {
    const char* id;
    int64_t valueType;
    double budget;
    double vsBudget;
    bool naBudget;
  };
  // With ValueType 1 the result is actual minus budget, 120 - 100 = 20; with 0 the sign turns, 100
  // - 120 = -20. A budget holding the marker counts as 0 in the subtraction, hence 120 and -120,
  // and NABudget is set beside the figure.
  const Case cases[] = {
      {"BF4", 1, 100, 20, false},
      {"BF5", 0, 100, -20, false},
      {"BF6", 1, kNotAvailableNumber, 120, true},
      {"BF7", 0, kNotAvailableNumber, -120, true},
  };
  for (const Case& c : cases) {
    SaveRow(Row(c.id, "GLOBAL", 2018, 6, 120, c.budget));
    webcb::BusinessMetric metric = Metric(c.id);
    metric.ValueType = c.valueType;
    const webcb::BusinessMetric m = Run(metric);
    EXPECT_EQ(m.CurrentYTDValueVsBudget, c.vsBudget) << c.id;
    EXPECT_EQ(m.NABudget, c.naBudget) << c.id;
  }
}

TEST_F(Figures, EntriesAreReadAtTheChosenPeriod) {
  SaveRow(Row("BF8", "GLOBAL", 2018, 6, 120, 100));
  SaveRow(Row("BF8", "AME", 2018, 6, 50, kNotAvailableNumber));
  SaveRow(Row("BF8", "AME", 2018, 5, 999, 1));  // another month: never read
  auto sg = Row("BF8", "SG", 2018, 6, 12, 10);
  sg.Target = kNotAvailableNumber;
  sg.RAG = "amber";
  SaveRow(sg);
  const webcb::BusinessMetric m = Run(Metric("BF8"));
  ASSERT_EQ(m.RegionalData.size(), 1u);
  const auto& r = m.RegionalData[0];
  EXPECT_EQ(r.CurrentYTDValue, 50);
  // An entry without a budget shows a difference of 0, unlike the metric itself, which is then
  // compared with 0 and shows its full actual.
  EXPECT_EQ(r.CurrentYTDValueVsBudget, 0);
  EXPECT_TRUE(r.NABudget);
  EXPECT_FALSE(r.NAActual);
  EXPECT_EQ(r.Baseline, 0);  // a region entry shows no baseline or target
  EXPECT_EQ(r.Target, 0);
  EXPECT_EQ(r.Rag, "green");
  ASSERT_EQ(m.CountryData.size(), 1u);
  const auto& c = m.CountryData[0];
  EXPECT_EQ(c.CurrentYTDValue, 12);
  EXPECT_EQ(c.CurrentYTDValueVsBudget, 2);
  EXPECT_EQ(c.Baseline, 506);
  EXPECT_FALSE(c.NABaseline);
  EXPECT_EQ(c.Target, 0);
  EXPECT_TRUE(c.NATarget);
  EXPECT_EQ(c.Rag, "amber");
}

TEST_F(Figures, AMetricUpdatedAfterItsRowIsNotAvailableWhileItsEntriesShowFigures) {
  const toolkit::Time rowTime = toolkit::Time::Date(2018, 7, 2, 10, 0, 0);
  SaveRow(Row("BF9", "GLOBAL", 2018, 7, 120, 100, rowTime));
  SaveRow(Row("BF9", "AME", 2018, 7, 60, 50, rowTime));
  struct Case {
    const char* what;
    toolkit::Time updated;
    bool fresh;
  };
  // A metric is fresh if it has no update time or if that time falls in an earlier second than the
  // row's. 9:59:59 passes against a row of 10:00:00, while an update within 10:00:00 itself
  // already makes the row too old.
  const Case cases[] = {{"no update time", toolkit::Time(), true},
                        {"updated a second before the row", toolkit::Time::Date(2018, 7, 2, 9, 59, 59), true},
                        {"updated at the row's second", toolkit::Time::Date(2018, 7, 2, 10, 0, 0, 900000000), false},
                        {"updated later", toolkit::Time::Date(2018, 8, 1), false}};
  for (const Case& c : cases) {
    webcb::BusinessMetric metric = Metric("BF9");
    metric.UpdatedDate = c.updated;
    const webcb::BusinessMetric m = Run(metric);
    EXPECT_EQ(m.CurrentYTDValue, c.fresh ? 120 : 0) << c.what;
    EXPECT_EQ(m.NAActual, !c.fresh) << c.what;
    EXPECT_EQ(m.NATarget, !c.fresh) << c.what;
    ASSERT_EQ(m.RegionalData.size(), 1u) << c.what;
    // The freshness test does not reach the entries: the region shows 60 and 60 - 50 = 10 even in
    // the cases where the metric is zeroed.
    EXPECT_EQ(m.RegionalData[0].CurrentYTDValue, 60) << c.what;
    EXPECT_EQ(m.RegionalData[0].CurrentYTDValueVsBudget, 10) << c.what;
  }
}

TEST_F(Figures, AnEmptyDecimalFormatBecomesNoDecimals) {
  // No row is saved here, so the default format has to be filled in even when there are no
  // figures.
  webcb::BusinessMetric metric = Metric("BF10");
  metric.DecimalFormat = "";
  EXPECT_EQ(Run(metric).DecimalFormat, "0");
  metric.DecimalFormat = "2";
  EXPECT_EQ(Run(metric).DecimalFormat, "2");
}

TEST_F(Figures, OnlyRowsOfTheGeographyAndWithAnActualCount) {
  // February is the one row that qualifies. Each of the three later rows would win as the newest
  // if its filter were lost.
  SaveRow(Row("BF11", "GLOBAL", 2018, 2, 20));
  SaveRow(Row("BF11", "GLOBAL", 2018, 9, kNotAvailableNumber));  // the marker: not read at all
  auto other = Row("BF11", "GLOBAL", 2018, 10, 90);
  other.MajorRegion = "ASA";  // another major region's row
  SaveRow(other);
  SaveRow(Row("BF11", "SG", 2018, 11, 70));
  EXPECT_EQ(Run(Metric("BF11")).CurrentPeriodStr, "20180201");
}

}  // namespace
}  // namespace webcb_scorecard_test
