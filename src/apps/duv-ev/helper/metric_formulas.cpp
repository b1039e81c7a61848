#include "apps/duv-ev/helper/metric_formulas.h"

#include <cmath>

#include "toolkit/number.h"

namespace duvev::helper {

namespace {
std::pair<double, bool> MeasureOrFailure(double r) {
  if (std::isnan(r)) return {0, true};
  return {r, false};
}
}  // namespace

std::pair<double, bool> GetMetricActualPercentage(bool higherIsBetter, double a, double t) {
  double r;
  if (!higherIsBetter) {
    r = toolkit::Div(t, a);
    if (t > 0 && a < 0) r = toolkit::Div(a - t, a);
  } else {
    r = toolkit::Div(a, t);
    if (t < 0 && a > 0) r = toolkit::Div(t - a, t);
  }
  if (t == a) r = 1;
  return MeasureOrFailure(r);
}

std::pair<double, bool> GetMetricBudgetProjection(bool higherIsBetter, double a, double t, double b, double o) {
  double r;
  if (!higherIsBetter) {
    r = toolkit::Div(a - o, t);
  } else {
    double x = b + a;
    if (t < 0) x = t - x;
    r = toolkit::Div(x, t);
  }
  return MeasureOrFailure(r);
}

}  // namespace duvev::helper
