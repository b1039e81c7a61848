// The achievement measures of a key metric: the actual as a share of its target, and the projection of
// the actual against the remaining budget, for metrics where higher or lower is better. Each gives its
// value and whether the computation failed (the value is then 0). Pure functions; safe from any thread.
#pragma once

#include <utility>

namespace duvev::helper {

// Lower is better: target / actual (with a positive target and a negative actual, (actual - target) /
// actual); higher is better: actual / target (with a negative target and a positive actual, (target -
// actual) / target). Equal actual and target give 1. A division by 0 gives 0.
std::pair<double, bool> GetMetricActualPercentage(bool higherIsBetter, double actual, double target);

// Lower is better: (actual - remaining budget opposite) / target; higher is better: (remaining budget +
// actual) / target, with a negative target (target - (remaining budget + actual)) / target.
std::pair<double, bool> GetMetricBudgetProjection(bool higherIsBetter, double actual, double target,
                                                  double remainingBudget, double remainingBudgetOpposite);

}  // namespace duvev::helper
