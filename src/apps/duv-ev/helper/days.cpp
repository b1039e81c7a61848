#include "apps/duv-ev/helper/days.h"

#include <cstdint>
#include <limits>

namespace duvev::helper {

namespace {

// Unix seconds of UTC midnight of the time's calendar date in its own zone.
int64_t MidnightUTC(const toolkit::Time& t) {
  toolkit::CivilTime c = t.Civil();
  return toolkit::DaysFromCivil(c.year, static_cast<unsigned>(c.month), static_cast<unsigned>(c.day)) * 86400;
}

// (a - b) seconds as nanoseconds, saturated to the 64-bit range.
int64_t SaturatedNanos(int64_t a, int64_t b) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  constexpr int64_t kLimitSeconds = kMax / 1000000000;
  const int64_t secs = a - b;  // midnights lie within +-300,000 years: no overflow here
  if (secs > kLimitSeconds) return kMax;
  if (secs < -kLimitSeconds) return kMin;
  return secs * 1000000000;
}

}  // namespace

double GetDaysBetween(const toolkit::Time& date1, const toolkit::Time& date2) {
  const int64_t d = SaturatedNanos(MidnightUTC(date2), MidnightUTC(date1));
  constexpr int64_t kHour = toolkit::Duration::Hour;
  const int64_t hours = d / kHour;
  const int64_t rest = d % kHour;
  const double h = static_cast<double>(hours) + static_cast<double>(rest) / static_cast<double>(kHour);
  return h / 24;
}

}  // namespace duvev::helper
