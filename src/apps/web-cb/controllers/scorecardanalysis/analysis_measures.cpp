/*
 * Turns one stored value row into the ratios, projections and not-available flags of an analysis
 * record, and runs the reads that supply definitions and rows. Callers take the metric from
 * ReadKeyMetric first, because its ValueType gives the direction both record builders need. The
 * builders get their ratios from AchievementRatio and write 0 beside a flag where the actual is
 * missing.
 */
#include "apps/web-cb/controllers/scorecardanalysis/analysis_measures.h"

#include <cmath>
#include <vector>

#include "apps/shared/analysis_rows.h"
#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/value.h"

namespace webcb::controllers::analysis {

namespace {

using toolkit::Value;

double Plain(double v) { return v == kNotAvailable ? 0.0 : v; }

}  // namespace

bool Flag(const toolkit::M& rec, const char* key) {
  const Value* v = rec.Find(key);
  return v && v->Bool();
}

// Negative values have their own branches because a plain quotient would mislead. With higher
// better, target -10 and actual 5 give 1 + (-15 / -10) = 2.5, and actual -5 gives 1.5. With lower
// better, target 10 and actual 8 give 1.25, and actual -5 gives 3.
double AchievementRatio(bool higherIsBetter, double t, double a) {
  if (higherIsBetter) {
    if (t < 0 && a > 0) return 1 + (t - a) / t;
    if (t < 0 && a < 0) return t < a ? 1 + (t - a) / t : -((t - a) / t);
    return t != 0 ? a / t : 0.0;
  }
  if (t > 0 && a < 0) return (a - t) / a;
  return a != 0 ? t / a : 0.0;
}

void SetRowMeasures(toolkit::M& rec, const webcb::BusinessMetricsDataModel& row, bool higherIsBetter, bool overTarget) {
  const double t0 = Plain(row.Target), a0 = Plain(row.ActualYTD), b0 = Plain(row.RemainingBudget),
               o0 = Plain(row.RemainingBudgetOpposite);
  const double r = AchievementRatio(higherIsBetter, t0, a0);
  // Zero divisors are answered with 0 before any division, so a NaN here comes from the row's own
  // numbers.
  const bool rNaN = std::isnan(r);
  rec.Set("ActualPercent", Value(rNaN ? 0.0 : r));
  rec.Set("NAActualPercent", Value(rNaN));
  // Scales the ratio to twelve months: 0.5 in June gives 0.5 / 6 * 12 = 1.
  rec.Set("Projection", Value(rNaN ? 0.0 : r / row.Period.Month() * 12));
  rec.Set("NAProjection", Value(rNaN));
  double b = 0;
  // With higher better, target 100, actual 60 and remaining budget 30 give 0.9.
  if (t0 != 0) b = higherIsBetter ? (b0 + a0) / t0 : (a0 - o0) / t0;
  const bool bNaN = std::isnan(b);
  rec.Set("BudgetProjection", Value(bNaN ? 0.0 : b));
  rec.Set("NABudgetProjection", Value(bNaN));

  const bool naTarget = row.Target == kNotAvailable, naActual = row.ActualYTD == kNotAvailable;
  rec.Set("Target", Value(naTarget ? 0.0 : row.Target));
  rec.Set("NATarget", Value(naTarget));
  rec.Set("Actual", Value(naActual ? 0.0 : row.ActualYTD));
  rec.Set("NAActual", Value(naActual));
  // Uses the raw target, unlike ActualPercent above, so a missing target enters as the marker
  // itself; naGap keeps that ratio out of the gap.
  rec.Set("ActualPercentage", Value(naActual ? 0.0 : AchievementRatio(higherIsBetter, row.Target, row.ActualYTD)));
  const bool naGap = naActual || naTarget;
  // The gap is taken from the ratio as it reads back, to six decimals.
  const double gap = naGap ? 0.0 : rec.GetFloat64("ActualPercentage") - 1;
  rec.Set("Gap", Value(gap));
  rec.Set("NAGap", Value(naGap));
  if (overTarget) rec.Set("OverTarget", Value(gap >= 0 ? gap : 0.0));
}

toolkit::M RankingEntry(const webcb::BusinessMetricsDataModel& row, bool higherIsBetter) {
  toolkit::M rec;
  rec.Set("Region", Value(row.MajorRegion));
  rec.Set("CountryCode", Value(row.CountryCode));
  rec.Set("CountryName", Value(row.Country));
  const bool naActual = row.ActualYTD == kNotAvailable, naData = naActual || row.Target == kNotAvailable;
  const double r = naActual ? 0.0 : AchievementRatio(higherIsBetter, row.Target, row.ActualYTD);
  rec.Set("NAData", Value(naData));
  rec.Set("Actual", Value(naActual ? 0.0 : row.ActualYTD));
  rec.Set("NAActual", Value(naActual));
  rec.Set("ActualPercentage", Value(r));
  rec.Set("PercentGap", Value(naData ? 0.0 : r - 1));
  return rec;
}

toolkit::Error ReadKeyMetric(const dalven::ConnectionPtr& conn, const std::string& table, const std::string& id,
                             std::optional<webcb::BusinessMetric>* out, bool* opened) {
  // The query finds whole categories, so the loop below still has to pick the entry. An id that no
  // category lists is no error: the result stays empty and callers must test for it.
  std::vector<webcb::BusinessDriverL1Model> rows;
  toolkit::Error err =
      appshared::ReadAll(conn->NewQuery()->From(table)->Where(dalven::Eq("businessmetric.id", id)), &rows, opened);
  if (err) return err;
  out->reset();
  if (rows.empty()) return {};
  for (const auto& m : rows.front().BusinessMetric)
    if (m.Id == id) {
      *out = m;
      break;
    }
  return {};
}

toolkit::Error ReadYearRows(const dalven::ConnectionPtr& conn, const std::string& country, int64_t year,
                            const std::string& bmid, std::vector<webcb::BusinessMetricsDataModel>* out) {
  return appshared::ReadMetricRows(
      conn, kValueRows,
      dalven::And(dalven::Eq("country", country), dalven::Eq("year", Value(year)), dalven::Eq("bmid", bmid)), false,
      out);
}

}  // namespace webcb::controllers::analysis
