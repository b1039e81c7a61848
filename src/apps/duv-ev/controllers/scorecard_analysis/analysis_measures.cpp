/*
 * Finds the definition row of a metric and turns one metric row into the measures the analyses
 * show. The two setters write into a record the caller owns and differ in how they treat the
 * marker for a missing value: the ratios count it as 0, the comparison flags it and stores 0.
 */
#include "apps/duv-ev/controllers/scorecard_analysis/analysis_measures.h"

#include <cmath>
#include <utility>

#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/helper/metric_formulas.h"
#include "dalven/cursor.h"
#include "dalven/query.h"
#include "toolkit/number.h"
#include "toolkit/value.h"

namespace duvev::controllers {

namespace {

// Without this the marker would enter the ratios as a huge real amount.
double AnalysisPlainValue(double v) { return v == kScorecardNotAvailable ? 0.0 : v; }

}  // namespace

toolkit::Error ReadMetricDefinition(const dalven::ConnectionPtr& conn, const std::string& table,
                                    const std::string& bmid, MetricDefinition* out, bool* queryFailed) {
  std::vector<duvev::BusinessDriverL1Model> rows;
  bool started = false;
  toolkit::Error err =
      ReadAll(conn->NewQuery()->From(table)->Where(dalven::Eq("businessmetric.id", bmid)), &rows, &started);
  *queryFailed = !started;
  if (err) return err;
  // No matching row is a success with `found` false, so callers must test it before using `row`.
  out->found = !rows.empty();
  if (out->found) out->row = std::move(rows.front());
  return {};
}

void SetAchievementRatios(toolkit::M& rec, const duvev::BusinessMetricsDataModel& row, bool higherIsBetter) {
  const double t = AnalysisPlainValue(row.Target), a = AnalysisPlainValue(row.ActualYTD),
               rb = AnalysisPlainValue(row.RemainingBudget), rbo = AnalysisPlainValue(row.RemainingBudgetOpposite);
  auto [r, rNaN] = helper::GetMetricActualPercentage(higherIsBetter, a, t);
  auto [b, bNaN] = helper::GetMetricBudgetProjection(higherIsBetter, a, t, rb, rbo);
  const int month = row.Period.Month();
  rec.Set("ActualPercent", toolkit::Value(rNaN ? 0.0 : r));
  rec.Set("NAActualPercent", toolkit::Value(rNaN));
  // The year to date is stretched to twelve months: a ratio of 0.5 in June gives 0.5 / 6 * 12 = 1.
  rec.Set("Projection", toolkit::Value(rNaN ? 0.0 : r / month * 12));
  rec.Set("NAProjection", toolkit::Value(rNaN));
  rec.Set("BudgetProjection", toolkit::Value(bNaN ? 0.0 : b));
  rec.Set("NABudgetProjection", toolkit::Value(bNaN));
}

void SetTargetComparison(toolkit::M& rec, const duvev::BusinessMetricsDataModel& row, bool higherIsBetter) {
  const bool naTarget = row.Target == kScorecardNotAvailable, naActual = row.ActualYTD == kScorecardNotAvailable;
  rec.Set("NATarget", toolkit::Value(naTarget));
  rec.Set("Target", toolkit::Value(naTarget ? 0.0 : row.Target));
  rec.Set("NAActual", toolkit::Value(naActual));
  rec.Set("Actual", toolkit::Value(naActual ? 0.0 : row.ActualYTD));
  double p = 0;
  if (!naActual && !naTarget) p = helper::GetMetricActualPercentage(higherIsBetter, row.ActualYTD, row.Target).first;
  rec.Set("ActualPercentage", toolkit::Value(p));
  const bool naGap = naActual || naTarget;
  rec.Set("NAGap", toolkit::Value(naGap));
  // The gap is the ratio less 1, so 0.9 gives -0.1 and 1.2 gives 0.2. It reads "ActualPercentage"
  // back from the record, which must therefore be set first.
  rec.Set("Gap", toolkit::Value(naGap ? 0.0 : -(1 - rec.GetFloat64("ActualPercentage"))));
}

}  // namespace duvev::controllers
