/*
 * Forwards both measures to the formulas shared by the business applications, so a change to the
 * arithmetic belongs there, not here.
 */
#include "apps/duv-ev/helper/metric_formulas.h"

#include "apps/shared/country_analysis.h"

namespace duvev::helper {

std::pair<double, bool> GetMetricActualPercentage(bool higherIsBetter, double a, double t) {
  return appshared::MetricActualPercentage(higherIsBetter, a, t);
}

std::pair<double, bool> GetMetricBudgetProjection(bool higherIsBetter, double a, double t, double b, double o) {
  return appshared::MetricBudgetProjection(higherIsBetter, a, t, b, o);
}

}  // namespace duvev::helper
