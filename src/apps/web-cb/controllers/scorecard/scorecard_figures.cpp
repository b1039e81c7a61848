/*
 * Fills one key metric with the figures of one geography and adds an entry per region and country
 * column. ComputeFigures drives it: it resets the metric, reads the value rows in period order,
 * lets the shared rules choose one, and then applies that row, the not-available outcome or the
 * failed-read outcome. The chosen row's period then selects the rows behind the column entries, so
 * the choice has to come first. Apart from the two row reads, the functions work only on the
 * structures passed to them.
 */
#include "apps/web-cb/controllers/scorecard/scorecard_figures.h"

#include "apps/shared/scorecard_rules.h"
#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/date_format.h"

namespace webcb::controllers::scorecard {

namespace {

using appshared::kNotAvailableNumber;

// A period as its eight-digit text in the zone the time carries as read ("20180301").
std::string PeriodText(const toolkit::Time& t) { return toolkit::Date2String(t, "YYYYMMdd"); }

// The year-to-date actual, the budget comparison and the status of an entry whose row was found.
void EntryActual(webcb::MetricPartialData& e, const webcb::BusinessMetric& m, const webcb::BusinessMetricsDataModel& r) {
  // The value and its flag are both copied before ClearNotAvailable, which takes the pair
  // together.
  e.CurrentYTDValue = r.ActualYTD;
  e.NAActual = r.NAActual;
  appshared::ClearNotAvailable(e.CurrentYTDValue, e.NAActual);
  // Tests the row's raw figures, since the entry's copy has already been through
  // ClearNotAvailable. With an actual of 40 and a budget equal to kNotAvailableNumber, the entry
  // keeps 40 but gets comparison 0 and NABudget true.
  if (r.ActualYTD != kNotAvailableNumber && r.Budget != kNotAvailableNumber) {
    e.CurrentYTDValueVsBudget = appshared::BetterOrWorse(r.ActualYTD, r.Budget, m.ValueType);
    e.NABudget = r.NABudget;
  } else {
    e.CurrentYTDValueVsBudget = 0;
    e.NABudget = true;
  }
  e.Rag = r.RAG;
}

// The stored keys the value query takes.
const std::vector<std::string>& ValueFields() {
  // A figure taken from the chosen row must have its key here, or the value query won't fetch it.
  // The single-row reads for the column entries don't use this list.
  static const std::vector<std::string> fields = {"actualytd", "year",     "rag",      "period",
                                                  "target",    "baseline", "budget",   "naactual",
                                                  "nabudget",  "nabaseline", "natarget", "updateddate"};
  return fields;
}

// The first row of the metric for the geography at the period; false when there is none or the read
// fails.
bool ReadEntryRow(const dalven::ConnectionPtr& conn, const std::string& table, const std::string& bmid,
                  const std::string& name, const toolkit::Time& period, webcb::BusinessMetricsDataModel* out) {
  // Region names are matched against "country" too, so both kinds of column share this read.
  return !appshared::ReadOne(
      conn, table, {dalven::Eq("bmid", bmid), dalven::Eq("country", name), dalven::Eq("period", period.UTC())}, out);
}

}  // namespace

void PrepareMetric(webcb::BusinessMetric& m) {
  if (m.DecimalFormat.empty()) m.DecimalFormat = "0";
  // Only ApplyCountingRow fills Display again, so a metric without a counting row shows no colour
  // from earlier.
  m.Display.clear();
}

void ApplyCountingRow(webcb::BusinessMetric& m, const webcb::BusinessMetricsDataModel& row) {
  m.CurrentYTDValue = m.CurrentValue = row.ActualYTD;
  m.CurrentPeriod = m.TargetPeriod = m.BaseLinePeriod = row.Period;
  m.CurrentPeriodStr = m.TargetPeriodStr = m.BaseLinePeriodStr = PeriodText(row.Period);
  m.TargetValue = row.Target;
  m.BaseLineValue = row.Baseline;
  // Worked on as a copy: a budget of kNotAvailableNumber becomes 0 before the comparison, so the
  // marker never enters the calculation, and NABudget ends true.
  double budget = row.Budget;
  bool budgetNA = row.NABudget;
  if (budget == kNotAvailableNumber) {
    budget = 0;
    budgetNA = true;
  }
  m.CurrentYTDValueVsBudget = appshared::BetterOrWorse(row.ActualYTD, budget, m.ValueType);
  m.NABaseline = row.NABaseline;
  m.NAActual = row.NAActual;
  m.NATarget = row.NATarget;
  m.Display = row.RAG;
  appshared::ClearNotAvailable(m.CurrentYTDValue, m.NAActual);
  appshared::ClearNotAvailable(m.CurrentValue, m.NAActual);
  appshared::ClearNotAvailable(m.BaseLineValue, m.NABaseline);
  appshared::ClearNotAvailable(m.TargetValue, m.NATarget);
  // Must follow the ClearNotAvailable calls, which are handed NAActual; without an actual the
  // budget comparison counts as not available too.
  if (m.NAActual) budgetNA = true;
  m.NABudget = budgetNA;
}

void NotAvailableOutcome(webcb::BusinessMetric& m) {
  m.CurrentPeriod = toolkit::Time();
  m.CurrentValue = m.TargetValue = m.BaseLineValue = m.CurrentYTDValueVsBudget = m.CurrentYTDValue = 0;
  m.NABaseline = m.NAActual = m.NATarget = m.NABudget = true;
}

// Unlike NotAvailableOutcome, this sets no NA flags and empties MetricFiles.
void FailedReadOutcome(webcb::BusinessMetric& m) {
  m.CurrentPeriod = toolkit::Time();
  m.CurrentValue = m.TargetValue = m.BaseLineValue = 0;
  m.MetricFiles = webcb::NullableList<webcb::MetricFile>::Empty();
}

webcb::MetricPartialData RegionEntry(const webcb::BusinessMetric& m, const std::string& name,
                                     const webcb::BusinessMetricsDataModel* row) {
  webcb::MetricPartialData e;
  e.Name = name;
  // Only the actual and budget flags are raised, as a region entry carries no baseline or target;
  // CountryEntry raises all four.
  if (!row) {
    e.NAActual = e.NABudget = true;
    return e;
  }
  EntryActual(e, m, *row);
  return e;
}

webcb::MetricPartialData CountryEntry(const webcb::BusinessMetric& m, const std::string& name,
                                      const webcb::BusinessMetricsDataModel* row) {
  webcb::MetricPartialData e;
  e.Name = name;
  if (!row) {
    e.NABaseline = e.NAActual = e.NABudget = e.NATarget = true;
    return e;
  }
  EntryActual(e, m, *row);
  e.Baseline = row->Baseline;
  e.NABaseline = row->NABaseline;
  appshared::ClearNotAvailable(e.Baseline, e.NABaseline);
  e.Target = row->Target;
  e.NATarget = row->NATarget;
  appshared::ClearNotAvailable(e.Target, e.NATarget);
  return e;
}

void ComputeFigures(const dalven::ConnectionPtr& conn, const std::string& table, webcb::BusinessMetric& m,
                    const FigureScope& scope) {
  PrepareMetric(m);
  dalven::Filters where{dalven::Eq("bmid", m.Id)};
  // Without a MajorRegion the rows are narrowed by country alone.
  if (scope.MajorRegion) where.push_back(dalven::Eq("majorregion", *scope.MajorRegion));
  where.push_back(dalven::Ne("actualytd", kNotAvailableNumber));
  where.push_back(dalven::Eq("country", scope.Country));
  std::vector<webcb::BusinessMetricsDataModel> rows;
  // A null connection short-circuits here, before the query is built; on this path the column
  // lists stay as they came.
  if (!conn ||
      appshared::ReadAll(conn->NewQuery()->From(table)->Select(ValueFields())->Where(where)->Order("period"), &rows)) {
    FailedReadOutcome(m);
    return;
  }
  // The value rows of web-cb hold numbers only.
  const webcb::BusinessMetricsDataModel chosen = appshared::ChooseRow(rows, false);
  if (appshared::IsFresh(m, chosen))
    ApplyCountingRow(m, chosen);
  else
    NotAvailableOutcome(m);

  // The entries use chosen.Period, not m.CurrentPeriod, which NotAvailableOutcome has just reset;
  // they are read even when the metric itself is not available.
  webcb::BusinessMetricsDataModel found;
  m.RegionalData = webcb::NullableList<webcb::MetricPartialData>::Empty();
  for (const auto& name : scope.Regions) {
    // Reset for each name, so no field can carry over from the previous column's row.
    found = webcb::BusinessMetricsDataModel();
    const bool ok = ReadEntryRow(conn, table, m.Id, name, chosen.Period, &found);
    m.RegionalData.push_back(RegionEntry(m, name, ok ? &found : nullptr));
  }
  m.CountryData = webcb::NullableList<webcb::MetricPartialData>::Empty();
  for (const auto& name : scope.Countries) {
    found = webcb::BusinessMetricsDataModel();
    const bool ok = ReadEntryRow(conn, table, m.Id, name, chosen.Period, &found);
    m.CountryData.push_back(CountryEntry(m, name, ok ? &found : nullptr));
  }
}

}  // namespace webcb::controllers::scorecard
