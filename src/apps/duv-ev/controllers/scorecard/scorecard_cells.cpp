/*
 * Turns one stored data row of a key metric into the figures a scorecard shows: the metric's own
 * global values, or a separate cell for a region or a country. ApplyChosenRow decides whether a
 * row is fresh enough to fill the metric or whether its values are reset to not available. The
 * cell builders copy the row, then replace not-available markers with zero or empty text plus a
 * flag, so a marker is not shown as a figure. Budget comparison and to-target percentage follow
 * the metric's value type, and the percentage is written only in the latest-row pass. The rules
 * for choosing rows, freshness and better-or-worse come from appshared, while the percentage is
 * worked out here.
 */
#include "apps/duv-ev/controllers/scorecard/scorecard_cells.h"

#include <cmath>

#include "apps/shared/scorecard_rules.h"
#include "toolkit/date_format.h"

namespace duvev::controllers::scorecard {

namespace {

// A month as its compact date text in the server's zone ("20240301").
std::string CompactDateOf(const toolkit::Time& t) { return toolkit::Date2String(t.Local(), "YYYYMMdd"); }

// Clears a text that holds the not-available marker, raising the flag.
void ClearMarkerText(std::string& text, bool& flag) {
  // The flag is only ever raised here, never lowered, so a flag copied from the row beforehand
  // survives when the text is an ordinary value.
  if (text == kNotAvailableText) {
    text.clear();
    flag = true;
  }
}

// Zeroes a number that holds the not-available marker, raising the flag.
void ClearMarkerNumber(double& value, bool& flag) { appshared::ClearNotAvailable(value, flag); }

// The budget comparison and, in the latest-row pass, the to-target percentage of a numeric cell whose
// row was found (shared by region and country cells).
void NumericCellBudget(duvev::MetricPartialData& cell, const duvev::BusinessMetric& m,
                       const duvev::BusinessMetricsDataModel& row, Pass pass) {
  // Tests the row and not the cell, because the callers have already zeroed the marker in the
  // cell's actual. Returning early keeps the marker number out of the arithmetic; LatestOverride
  // then flags the percentage through NABudget.
  if (row.ActualYTD == kNotAvailableNumber || row.Budget == kNotAvailableNumber) {
    cell.CurrentYTDValueVsBudget = 0;
    cell.NABudget = true;
    return;
  }
  cell.CurrentYTDValueVsBudget = BetterOrWorse(row.ActualYTD, row.Budget, m.ValueType);
  cell.NABudget = row.NABudget;
  if (pass == Pass::Latest) {
    ToTarget t = ToTargetOf(row.ActualYTD, row.Budget, m.ValueType);
    cell.ToTargetYTD = t.Percent;
    cell.NAToTargetYTD = t.Flagged;
  }
}

// A missing actual also counts as a missing budget, since there is nothing to compare. Pass the
// untouched row: the cell's own text has already lost its marker.
bool AlphabeticalBudgetNA(const duvev::BusinessMetricsDataModel& row) {
  return row.ActualYTDStr == kNotAvailableText || row.BudgetStr == kNotAvailableText || row.NABudget;
}

// The latest-row pass shows no to-target percentage for a cell without an actual or a budget.
void LatestOverride(duvev::MetricPartialData& cell, Pass pass) {
  // Needed even after NumericCellBudget has set a percentage, because a row can be flagged without
  // holding the marker. With NAActual set, an actual of 0, a budget of 50 and value type 0,
  // ToTargetOf gives 200 unflagged; this turns it into 0 with the flag.
  if (pass == Pass::Latest && (cell.NAActual || cell.NABudget)) {
    cell.ToTargetYTD = 0;
    cell.NAToTargetYTD = true;
  }
}

}  // namespace

// Decides throughout whether the text fields or the number fields of a row are used; every type
// other than "ABC" is treated as numeric.
bool IsAlphabetical(const duvev::BusinessMetric& m) { return m.MetricType == "ABC"; }

bool HasAvailableActual(const duvev::BusinessMetricsDataModel& row, const duvev::BusinessMetric& m) {
  return appshared::HasAvailableActual(row, IsAlphabetical(m));
}

duvev::BusinessMetricsDataModel ChooseRow(const std::vector<duvev::BusinessMetricsDataModel>& rows,
                                          const duvev::BusinessMetric& m) {
  return appshared::ChooseRow(rows, IsAlphabetical(m));
}

int64_t FourteenDigits(const toolkit::Time& t) { return appshared::FourteenDigits(t); }

bool IsFresh(const duvev::BusinessMetric& m, const duvev::BusinessMetricsDataModel& row) {
  return appshared::IsFresh(m, row);
}

double BetterOrWorse(double actual, double budget, int valueType) {
  return appshared::BetterOrWorse(actual, budget, valueType);
}

// Gives actual a as a percentage of budget b, with value type 0 reversing the direction. For 80
// against 100, d is -0.2, so the result is 80 for a nonzero value type and 120 for type 0.
// Dividing by the absolute budget keeps the sign of the difference for negative budgets: -50
// against -100 gives 150 for a nonzero type.
ToTarget ToTargetOf(double a, double b, int valueType) {
  const double d = std::fabs(b) == 0 ? 0 : (a - b) / std::fabs(b);
  const double r = valueType != 0 ? 1 + d : 1 - d;
  // Must come before the zero test, so that 0 against 0 counts as 100 percent and is not flagged.
  if (a == b) return {100, false};
  if (std::isnan(r) || b == 0) return {0, true};
  return {100 * r, false};
}

void ApplyChosenRow(duvev::BusinessMetric& m, const duvev::BusinessMetricsDataModel& row, Pass pass) {
  if (IsFresh(m, row))
    SetGlobalCell(m, row, pass);
  else
    NotAvailableReset(m, pass);
}

// Takes the row by value because the budget step rewrites its Budget and NABudget, which the later
// steps read. Outside the latest-row pass the to-target fields keep what they held.
void SetGlobalCell(duvev::BusinessMetric& m, duvev::BusinessMetricsDataModel row, Pass pass) {
  const bool alpha = IsAlphabetical(m);
  // 1. The values.
  m.CurrentYTDValue = m.CurrentValue = row.ActualYTD;
  m.CurrentYTDValueStr = m.CurrentValueStr = row.ActualYTDStr;
  m.CurrentPeriod = m.TargetPeriod = m.BaseLinePeriod = row.Period;
  m.CurrentPeriodStr = m.TargetPeriodStr = m.BaseLinePeriodStr = CompactDateOf(row.Period);
  m.TargetValue = row.Target;
  m.TargetValueStr = row.TargetStr;
  m.BaseLineValue = row.Baseline;
  m.BaseLineValueStr = row.BaselineStr;
  // 2. The budget.
  if (alpha) {
    if (row.BudgetStr == kNotAvailableText) {
      row.BudgetStr.clear();
      row.NABudget = true;
    }
    m.CurrentYTDValueVsBudget = 0;
  } else {
    // Replaced before the comparison, otherwise the marker would be compared as a real amount.
    if (row.Budget == kNotAvailableNumber) {
      row.Budget = 0;
      row.NABudget = true;
    }
    m.CurrentYTDValueVsBudget = BetterOrWorse(row.ActualYTD, row.Budget, m.ValueType);
  }
  // 3. The to-target percentage.
  if (pass == Pass::Latest) {
    if (row.NAActual || row.NABudget || alpha) {
      m.ToTargetYTD = 0;
      m.NAToTargetYTD = true;
    } else {
      ToTarget t = ToTargetOf(row.ActualYTD, row.Budget, m.ValueType);
      m.ToTargetYTD = t.Percent;
      m.NAToTargetYTD = t.Flagged;
    }
  }
  // 4. The row's flags and status.
  m.NABaseline = row.NABaseline;
  m.NAActual = row.NAActual;
  m.NATarget = row.NATarget;
  m.Display = row.RAG;
  // 5. Markers left in the values.
  if (alpha) {
    // Runs after the row's flags are copied, since a copy made later would overwrite a flag raised
    // here. It also precedes the budget's flag, which takes in the final NAActual.
    ClearMarkerText(m.CurrentYTDValueStr, m.NAActual);
    ClearMarkerText(m.CurrentValueStr, m.NAActual);
    ClearMarkerText(m.BaseLineValueStr, m.NABaseline);
    ClearMarkerText(m.TargetValueStr, m.NATarget);
  } else {
    ClearMarkerNumber(m.CurrentYTDValue, m.NAActual);
    ClearMarkerNumber(m.CurrentValue, m.NAActual);
    ClearMarkerNumber(m.BaseLineValue, m.NABaseline);
    ClearMarkerNumber(m.TargetValue, m.NATarget);
  }
  // 6. The budget's flag.
  m.NABudget = row.NABudget || m.NAActual;
}

// Used when the chosen row is not fresh. The status in Display is not touched, and the to-target
// fields change only in the latest-row pass.
void NotAvailableReset(duvev::BusinessMetric& m, Pass pass) {
  m.CurrentPeriod = toolkit::Time();
  m.CurrentValue = m.TargetValue = m.BaseLineValue = m.CurrentYTDValueVsBudget = m.CurrentYTDValue = 0;
  m.CurrentValueStr.clear();
  m.TargetValueStr.clear();
  m.BaseLineValueStr.clear();
  m.CurrentYTDValueStr.clear();
  m.NABaseline = m.NAActual = m.NATarget = m.NABudget = true;
  if (pass == Pass::Latest) {
    m.ToTargetYTD = 0;
    m.NAToTargetYTD = true;
  }
}

// Unlike NotAvailableReset, this raises no not-available flag and leaves the year-to-date fields
// alone; it also swaps the metric's files for an empty list.
void ReadFailureValues(duvev::BusinessMetric& m) {
  m.CurrentPeriod = toolkit::Time();
  m.CurrentValue = m.TargetValue = m.BaseLineValue = 0;
  m.CurrentValueStr.clear();
  m.TargetValueStr.clear();
  m.BaseLineValueStr.clear();
  m.MetricFiles = duvev::NullableList<duvev::MetricFile>::Empty();
}

// A null row means the region has no data. Unlike CountryCell, baseline and target are copied as
// they stand, without marker clearing, and their flags are raised only for a null row in the
// latest-row pass.
duvev::MetricPartialData RegionCell(const duvev::BusinessMetric& m, const std::string& name,
                                    const duvev::BusinessMetricsDataModel* row, Pass pass) {
  duvev::MetricPartialData cell;
  cell.Name = name;
  const bool alpha = IsAlphabetical(m);
  // Stands in for a null row so the baseline and target copies below need no null test of their
  // own.
  const duvev::BusinessMetricsDataModel empty;
  const duvev::BusinessMetricsDataModel& r = row ? *row : empty;
  if (alpha) {
    cell.BaselineStr = r.BaselineStr;
    cell.TargetStr = r.TargetStr;
  } else {
    cell.Baseline = r.Baseline;
    cell.Target = r.Target;
  }
  if (!row) {
    cell.NAActual = cell.NABudget = true;
    if (pass == Pass::Latest) cell.NABaseline = cell.NATarget = cell.NAToTargetYTD = true;
    return cell;
  }
  if (alpha) {
    cell.CurrentYTDValueStr = r.ActualYTDStr;
    cell.NAActual = r.NAActual;
    ClearMarkerText(cell.CurrentYTDValueStr, cell.NAActual);
    cell.CurrentYTDValueVsBudget = 0;
    cell.NABudget = AlphabeticalBudgetNA(r);
    if (pass == Pass::Latest) {
      cell.ToTargetYTD = 0;
      cell.NAToTargetYTD = true;
    }
  } else {
    cell.CurrentYTDValue = r.ActualYTD;
    cell.NAActual = r.NAActual;
    ClearMarkerNumber(cell.CurrentYTDValue, cell.NAActual);
    // Receives the original row, whose marker is still in place, not the cleaned value in the
    // cell.
    NumericCellBudget(cell, m, r, pass);
  }
  LatestOverride(cell, pass);
  cell.Rag = r.RAG;
  return cell;
}

// A null row flags baseline, actual, budget and target in every pass, and the percentage too in
// the latest one. For a found row, the row's flags are copied first and the marker clearing can
// then only add to them.
duvev::MetricPartialData CountryCell(const duvev::BusinessMetric& m, const std::string& name,
                                     const duvev::BusinessMetricsDataModel* row, Pass pass) {
  duvev::MetricPartialData cell;
  cell.Name = name;
  if (!row) {
    cell.NABaseline = cell.NAActual = cell.NABudget = cell.NATarget = true;
    if (pass == Pass::Latest) cell.NAToTargetYTD = true;
    return cell;
  }
  const duvev::BusinessMetricsDataModel& r = *row;
  cell.NABaseline = r.NABaseline;
  cell.NAActual = r.NAActual;
  cell.NATarget = r.NATarget;
  if (IsAlphabetical(m)) {
    cell.BaselineStr = r.BaselineStr;
    cell.CurrentYTDValueStr = r.ActualYTDStr;
    cell.TargetStr = r.TargetStr;
    ClearMarkerText(cell.BaselineStr, cell.NABaseline);
    ClearMarkerText(cell.CurrentYTDValueStr, cell.NAActual);
    ClearMarkerText(cell.TargetStr, cell.NATarget);
    cell.CurrentYTDValueVsBudget = 0;
    cell.NABudget = AlphabeticalBudgetNA(r);
    if (pass == Pass::Latest) {
      cell.ToTargetYTD = 0;
      cell.NAToTargetYTD = true;
    }
  } else {
    cell.Baseline = r.Baseline;
    cell.CurrentYTDValue = r.ActualYTD;
    cell.Target = r.Target;
    ClearMarkerNumber(cell.Baseline, cell.NABaseline);
    ClearMarkerNumber(cell.CurrentYTDValue, cell.NAActual);
    ClearMarkerNumber(cell.Target, cell.NATarget);
    NumericCellBudget(cell, m, r, pass);
  }
  LatestOverride(cell, pass);
  cell.Rag = r.RAG;
  return cell;
}

}  // namespace duvev::controllers::scorecard
