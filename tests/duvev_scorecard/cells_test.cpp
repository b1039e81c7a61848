// The cell rules of the scorecard grid on plain records: the chosen row, the freshness rule, the GLOBAL
// cell, the budget comparison, the to-target percentage, the resets and the region and country cells.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/duv-ev/controllers/scorecard/scorecard_cells.h"
#include "apps/duv-ev/models/metric_data.h"
#include "apps/duv-ev/models/scorecard.h"
#include "toolkit/time.h"

namespace {

namespace sc = duvev::controllers::scorecard;
using duvev::BusinessMetric;
using duvev::BusinessMetricsDataModel;
using sc::Pass;

// The number that marks a value as not available. It can sit in any of the numeric fields,
// independently of the row's own NA flags.
constexpr double kNA = 130895111188.0;
const std::string kNAText = "___NOT_AVAILABLE___";

// Builds a row with a valid year, which the cells need before they fill anything. Budget, target
// and baseline keep the model's defaults unless a test sets them.
BusinessMetricsDataModel Row(double actual, bool naActual = false, int month = 1) {
  BusinessMetricsDataModel r;
  r.Year = 2024;
  r.Period = toolkit::Time::Date(2024, month, 1);
  r.ActualYTD = actual;
  r.NAActual = naActual;
  return r;
}

// A valueType of 1 means higher is better and 0 means lower is better, which turns the sign of the
// budget comparison.
BusinessMetric Numeric(int valueType = 1) {
  BusinessMetric m;
  m.Id = "BM1";
  m.MetricType = "NUMERIC";
  m.ValueType = valueType;
  return m;
}

TEST(ScorecardCells, ChoosesTheLastRowWithAnActual) {
  BusinessMetric m = Numeric();
  // The flag on the second row rules it out, so the candidates are 50 and 70 and the later one
  // wins.
  std::vector<BusinessMetricsDataModel> rows{Row(50, false, 1), Row(60, true, 2), Row(70, false, 3)};
  EXPECT_EQ(sc::ChooseRow(rows, m).ActualYTD, 70);
  // An unavailable actual does not qualify either; the last qualifying row wins over later ones.
  rows.push_back(Row(kNA, false, 4));
  EXPECT_EQ(sc::ChooseRow(rows, m).ActualYTD, 70);

  // When no row qualifies, a row is still returned. The caller therefore gets the value 60
  // together with its flag, not an empty record.
  std::vector<BusinessMetricsDataModel> alone{Row(60, true)};
  BusinessMetricsDataModel chosen = sc::ChooseRow(alone, m);
  EXPECT_EQ(chosen.ActualYTD, 60);
  sc::ApplyChosenRow(m, chosen, Pass::Latest);
  EXPECT_TRUE(m.NAActual);
  EXPECT_TRUE(m.NABudget);  // follows the missing actual
  // The flag does not clear the number: a flagged actual that is not the marker keeps its value in
  // the cell.
  EXPECT_EQ(m.CurrentYTDValue, 60);

  // No rows at all give a record with the year 0, which ApplyChosenRow treats as having no row.
  EXPECT_EQ(sc::ChooseRow({}, m).Year, 0);
}

// A row fills the metric only when the metric was updated strictly earlier than the row, or never.
// Both passes follow the same rule.
TEST(ScorecardCells, FreshnessComparesTheUpdateTimes) {
  BusinessMetricsDataModel row = Row(10);
  row.UpdatedDate = toolkit::Time::Date(2024, 5, 10, 12, 0, 0);
  struct Case {
    toolkit::Time metricUpdated;
    bool filled;
  } cases[] = {
      {toolkit::Time(), true},                                   // never updated
      {toolkit::Time::Date(2024, 5, 10, 11, 59, 59), true},       // earlier than the row
      {toolkit::Time::Date(2024, 5, 10, 12, 0, 0), false},        // the same second
      {toolkit::Time::Date(2024, 6, 1), false},                   // later than the row
  };
  for (const auto& c : cases) {
    for (Pass pass : {Pass::Reported, Pass::Latest}) {
      BusinessMetric m = Numeric();
      m.UpdatedDate = c.metricUpdated;
      sc::ApplyChosenRow(m, row, pass);
      // A refused row leaves the reset values behind: 0, flagged as not available, with a zero
      // period.
      EXPECT_EQ(m.CurrentYTDValue, c.filled ? 10 : 0);
      EXPECT_EQ(m.NAActual, !c.filled);
      EXPECT_EQ(m.CurrentPeriod.IsZero(), !c.filled);
    }
  }
  // A row without a year never fills, even for a metric never updated.
  BusinessMetric m = Numeric();
  // The metric's update time is zero here, so the freshness rule would let the row through; the
  // year 0 alone stops it.
  BusinessMetricsDataModel noYear = Row(10);
  noYear.Year = 0;
  sc::ApplyChosenRow(m, noYear, Pass::Reported);
  EXPECT_TRUE(m.NAActual);
}

TEST(ScorecardCells, FourteenDigitsUseTheTimesOwnZone) {
  // 23:30:05 UTC is 00:30:05 on the next day one hour further east, so the date digits change
  // along with the hour.
  toolkit::Time utc = toolkit::Time::Date(2024, 3, 1, 23, 30, 5);
  EXPECT_EQ(sc::FourteenDigits(utc), 20240301233005);
  EXPECT_EQ(sc::FourteenDigits(utc.In(3600, "CET")), 20240302003005);
}

TEST(ScorecardCells, NoRowGivesTheReset) {
  for (Pass pass : {Pass::Reported, Pass::Latest}) {
    BusinessMetric m = Numeric();
    // Everything starts with a value other than the reset, so the checks below show that the
    // fields were really written.
    m.CurrentValue = m.CurrentYTDValue = m.TargetValue = m.BaseLineValue = 5;
    m.CurrentValueStr = "x";
    m.CurrentPeriod = toolkit::Time::Date(2023, 1, 1);
    m.ToTargetYTD = 7;
    sc::ApplyChosenRow(m, sc::ChooseRow({}, m), pass);
    EXPECT_TRUE(m.NABaseline && m.NAActual && m.NATarget && m.NABudget);
    // The zero time falls in year 1, so this tells a cleared period from the 2023 one set above.
    EXPECT_EQ(m.CurrentPeriod.Civil().year, 1);
    EXPECT_EQ(m.CurrentValue + m.CurrentYTDValue + m.TargetValue + m.BaseLineValue, 0);
    EXPECT_EQ(m.CurrentValueStr, "");
    // Only the latest pass handles the to-target fields. The reported pass leaves the 7 in place
    // and raises no flag.
    EXPECT_EQ(m.NAToTargetYTD, pass == Pass::Latest);
    EXPECT_EQ(m.ToTargetYTD, pass == Pass::Latest ? 0 : 7);
  }
}

TEST(ScorecardCells, BudgetComparisonAndToTarget) {
  // The percentages agree with 100 + 100 * vsBudget / |budget|. For -40 against -50 the difference
  // is 10, and 10 / 50 adds 20 to give 120; with valueType 0, 120 against 100 gives -20 and so 80.
  // The absolute value keeps a negative budget from turning the sign.
  struct Case {
    int valueType;
    double actual, budget;
    double vsBudget, toTarget;
    bool flagged;
    bool naBudget;
  } cases[] = {
      {1, 120, 100, 20, 120, false, false},
      {0, 120, 100, -20, 80, false, false},
      {1, -40, -50, 10, 120, false, false},
      {1, 0, 0, 0, 100, false, false},
      {1, 5, 0, 5, 0, true, false},
      // The not-available budget compares against 0 and is flagged, so no percentage is given.
      {1, 40, kNA, 40, 0, true, true},
  };
  for (const auto& c : cases) {
    BusinessMetric m = Numeric(c.valueType);
    BusinessMetricsDataModel row = Row(c.actual);
    row.Budget = c.budget;
    sc::SetGlobalCell(m, row, Pass::Latest);
    EXPECT_EQ(m.CurrentYTDValueVsBudget, c.vsBudget) << c.actual << " " << c.budget;
    EXPECT_DOUBLE_EQ(m.ToTargetYTD, c.toTarget) << c.actual << " " << c.budget;
    EXPECT_EQ(m.NAToTargetYTD, c.flagged) << c.actual << " " << c.budget;
    EXPECT_EQ(m.NABudget, c.naBudget) << c.actual << " " << c.budget;

    // The same row in the reported pass still fills the cell, but the percentage stays at 0 and
    // unflagged.
    BusinessMetric reported = Numeric(c.valueType);
    sc::SetGlobalCell(reported, row, Pass::Reported);
    EXPECT_EQ(reported.ToTargetYTD, 0);
    EXPECT_FALSE(reported.NAToTargetYTD);
  }
  // A zero budget has no percentage unless the actual is zero too, which counts as exactly on
  // target in both directions of the value type.
  EXPECT_EQ(sc::ToTargetOf(5, 0, 1).Flagged, true);
  EXPECT_EQ(sc::ToTargetOf(0, 0, 0).Percent, 100);
}

TEST(ScorecardCells, GlobalCellValuesAndMarkers) {
  BusinessMetric m = Numeric();
  // The row's own flag is false, so the marker number alone has to raise NAActual.
  BusinessMetricsDataModel row = Row(kNA, false, 3);
  row.Target = kNA;
  row.Baseline = 40;
  row.RAG = "amber";
  sc::SetGlobalCell(m, row, Pass::Reported);
  EXPECT_EQ(m.CurrentYTDValue, 0);
  EXPECT_EQ(m.CurrentValue, 0);
  EXPECT_TRUE(m.NAActual);
  // Budget was never set to the marker; the flag follows from the unavailable actual.
  EXPECT_TRUE(m.NABudget);
  EXPECT_EQ(m.TargetValue, 0);
  EXPECT_TRUE(m.NATarget);
  EXPECT_EQ(m.BaseLineValue, 40);
  EXPECT_FALSE(m.NABaseline);
  EXPECT_EQ(m.Display, "amber");
  EXPECT_TRUE(m.CurrentPeriod.Equal(toolkit::Time::Date(2024, 3, 1)));
  EXPECT_TRUE(m.TargetPeriod.Equal(m.CurrentPeriod));
  // The text is written in local time while the period is midnight UTC. West of Greenwich that is
  // still 29 February, 2024 being a leap year, so the expected text depends on the machine's zone.
  EXPECT_EQ(m.CurrentPeriodStr, toolkit::Time::Date(2024, 3, 1).Local().Civil().day == 1 ? "20240301" : "20240229");
}

// For the type "ABC" the cell reads the text fields, and the marker is a text as well: it becomes
// an empty string plus a flag.
TEST(ScorecardCells, AlphabeticalGlobalCell) {
  BusinessMetric m = Numeric();
  m.MetricType = "ABC";
  BusinessMetricsDataModel row = Row(0);
  row.ActualYTDStr = "green";
  row.TargetStr = kNAText;
  row.BaselineStr = "red";
  row.BudgetStr = kNAText;
  sc::SetGlobalCell(m, row, Pass::Latest);
  EXPECT_EQ(m.CurrentYTDValueStr, "green");
  // Both the current and the year-to-date text come from ActualYTDStr.
  EXPECT_EQ(m.CurrentValueStr, "green");
  EXPECT_EQ(m.TargetValueStr, "");
  EXPECT_TRUE(m.NATarget);
  EXPECT_EQ(m.BaseLineValueStr, "red");
  EXPECT_FALSE(m.NAActual);
  EXPECT_TRUE(m.NABudget);
  EXPECT_EQ(m.CurrentYTDValueVsBudget, 0);
  EXPECT_TRUE(m.NAToTargetYTD);  // letters get no percentage
}

TEST(ScorecardCells, ReadFailureKeepsFlagsAndCells) {
  BusinessMetric m = Numeric();
  // Set by hand so that the check below can tell a kept flag from one that the call raised.
  m.NAActual = false;
  m.CurrentValue = 9;
  m.TargetValueStr = "t";
  m.MetricFiles.push_back(duvev::MetricFile());
  m.RegionalData.push_back(duvev::MetricPartialData());
  sc::ReadFailureValues(m);
  EXPECT_EQ(m.CurrentValue, 0);
  EXPECT_EQ(m.TargetValueStr, "");
  EXPECT_TRUE(m.MetricFiles.empty());
  // The list is emptied but not null, a difference that IsNull makes visible to callers.
  EXPECT_FALSE(m.MetricFiles.IsNull());
  EXPECT_FALSE(m.NAActual);
  EXPECT_EQ(m.RegionalData.size(), 1u);
  EXPECT_EQ(m.CurrentPeriod.Civil().year, 1);
}

TEST(ScorecardCells, RegionAndCountryCells) {
  BusinessMetric m = Numeric();
  BusinessMetricsDataModel row = Row(120);
  row.Baseline = kNA;
  row.Target = 150;
  row.Budget = 100;
  row.RAG = "green";

  duvev::MetricPartialData region = sc::RegionCell(m, "ASA", &row, Pass::Latest);
  EXPECT_EQ(region.Name, "ASA");
  // A region cell passes the baseline marker through as stored and unflagged. The country cell
  // below turns the same marker into 0 with a flag.
  EXPECT_EQ(region.Baseline, kNA);
  EXPECT_FALSE(region.NABaseline);
  EXPECT_EQ(region.CurrentYTDValue, 120);
  EXPECT_EQ(region.CurrentYTDValueVsBudget, 20);
  EXPECT_DOUBLE_EQ(region.ToTargetYTD, 120);
  EXPECT_EQ(region.Rag, "green");

  duvev::MetricPartialData country = sc::CountryCell(m, "Singapore", &row, Pass::Latest);
  EXPECT_EQ(country.Baseline, 0);
  EXPECT_TRUE(country.NABaseline);
  EXPECT_EQ(country.Target, 150);
  EXPECT_FALSE(country.NATarget);
  EXPECT_DOUBLE_EQ(country.ToTargetYTD, 120);

  // The budget marker: no comparison, flagged, and the latest pass gives no percentage.
  row.Budget = kNA;
  duvev::MetricPartialData noBudget = sc::RegionCell(m, "ASA", &row, Pass::Latest);
  // This differs from the GLOBAL cell, where an unavailable budget counts as 0 and the comparison
  // equals the actual.
  EXPECT_EQ(noBudget.CurrentYTDValueVsBudget, 0);
  EXPECT_TRUE(noBudget.NABudget);
  EXPECT_TRUE(noBudget.NAToTargetYTD);

  // A null row means no data for this place. In the reported pass a region then flags only actual
  // and budget, while the latest pass also flags baseline, target and the percentage.
  duvev::MetricPartialData missing = sc::RegionCell(m, "EUR", nullptr, Pass::Reported);
  EXPECT_TRUE(missing.NAActual);
  EXPECT_TRUE(missing.NABudget);
  EXPECT_FALSE(missing.NABaseline);
  EXPECT_FALSE(missing.NATarget);
  EXPECT_EQ(missing.Rag, "");
  duvev::MetricPartialData missingLatest = sc::RegionCell(m, "EUR", nullptr, Pass::Latest);
  EXPECT_TRUE(missingLatest.NABaseline && missingLatest.NATarget && missingLatest.NAToTargetYTD);
  // A country without a row flags all four values even in the reported pass; the percentage flag
  // again belongs to the latest pass.
  duvev::MetricPartialData missingCountry = sc::CountryCell(m, "X", nullptr, Pass::Reported);
  EXPECT_TRUE(missingCountry.NABaseline && missingCountry.NAActual && missingCountry.NABudget &&
              missingCountry.NATarget);
  EXPECT_FALSE(missingCountry.NAToTargetYTD);
}

TEST(ScorecardCells, AlphabeticalCountryCell) {
  BusinessMetric m = Numeric();
  m.MetricType = "ABC";
  // The numeric actual of 0 plays no part, since the type "ABC" set above makes the cell read the
  // texts.
  BusinessMetricsDataModel row = Row(0);
  row.ActualYTDStr = kNAText;
  row.TargetStr = "green";
  row.BaselineStr = kNAText;
  row.RAG = "red";
  duvev::MetricPartialData c = sc::CountryCell(m, "Singapore", &row, Pass::Latest);
  EXPECT_EQ(c.CurrentYTDValueStr, "");
  EXPECT_TRUE(c.NAActual);
  EXPECT_EQ(c.BaselineStr, "");
  EXPECT_TRUE(c.NABaseline);
  EXPECT_EQ(c.TargetStr, "green");
  EXPECT_TRUE(c.NABudget);  // the actual's marker flags the budget too
  EXPECT_TRUE(c.NAToTargetYTD);
  EXPECT_EQ(c.Rag, "red");

  duvev::MetricPartialData r = sc::RegionCell(m, "ASA", &row, Pass::Reported);
  // The same row gave an empty, flagged baseline in the country cell.
  EXPECT_EQ(r.BaselineStr, kNAText);  // region cells keep baseline and target as stored
  EXPECT_FALSE(r.NABaseline);
}

}  // namespace
