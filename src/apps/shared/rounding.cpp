/*
 * Rounds halves toward positive infinity, unlike std::round, which takes -2.5 to -3.
 */
#include "apps/shared/rounding.h"

#include <cmath>

namespace appshared {

double Round(double f) { return std::floor(f + 0.5); }

double RoundPlus(double f, int places) {
  const double shift = std::pow(10.0, places);
  return Round(f * shift) / shift;
}

}  // namespace appshared
