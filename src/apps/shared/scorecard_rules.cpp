/*
 * Turns a time into one integer that orders by calendar and clock, and uses that order to decide
 * whether a row is newer than its metric.
 */
#include "apps/shared/scorecard_rules.h"

namespace appshared {

int64_t FourteenDigits(const toolkit::Time& t) {
  toolkit::CivilTime c = t.Civil();
  // Each step shifts two decimal digits: 2017, 3, 5 gives 201703, then 20170305.
  return ((((int64_t(c.year) * 100 + c.month) * 100 + c.day) * 100 + c.hour) * 100 + c.minute) * 100 + c.second;
}

bool IsFresh(const toolkit::Time& metricUpdated, int64_t rowYear, const toolkit::Time& rowUpdated) {
  if (rowYear <= 0) return false;
  return metricUpdated.IsZero() || FourteenDigits(rowUpdated) > FourteenDigits(metricUpdated);
}

double BetterOrWorse(double actual, double budget, int64_t valueType) {
  return valueType == 0 ? budget - actual : actual - budget;
}

}  // namespace appshared
