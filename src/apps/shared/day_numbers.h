// Day numbers of the business applications: a date as the integer of its digits year, two-digit month
// and two-digit day (yyyymmdd). Pure functions apart from FirstWorkDay's line on standard output; safe
// from any thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace appshared {

// The first Monday of month `mn` of `year` (UTC): May 2017 gives 20170501, January 2017 20170102.
int64_t FirstMonday(int year, int mn);

// The first working day of the month given as "YYYY-MM" (a Saturday moves on two days, a Sunday one):
// "2017-07" gives 20170703. A text that cannot be read prints its error as a line on standard output
// and stands for 1 January of year 1 (10101).
int64_t FirstWorkDay(std::string_view yearMonth);

}  // namespace appshared
