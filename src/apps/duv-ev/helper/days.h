// The day count between two calendar dates. Pure function; thread-safe.
#pragma once

#include "toolkit/time.h"

namespace duvev::helper {

// Days from the calendar date of date1 to that of date2, each date taken in its own time's zone:
// (UTC midnight of date2's date - UTC midnight of date1's date) in hours / 24; negative when date2's
// date is earlier. The difference is a signed 64-bit nanosecond count that saturates at its limits, so
// spans beyond about 292 years give +-106751.99116730063.
double GetDaysBetween(const toolkit::Time& date1, const toolkit::Time& date2);

}  // namespace duvev::helper
