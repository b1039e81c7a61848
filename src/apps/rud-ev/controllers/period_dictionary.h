// The period numbers of rud-ev's metric data and their short names: the twelve months (1 to 12), the
// four quarters (13 to 16), the year to date (17), the full year (18) and the two half years (19, 20).
// SHORT_PERIOD_DICTIONARY goes from number to display name ("Jan", "Q1", "YTD", "FY", "HY1"),
// SHORT_PERIOD_DICTIONARY_REV from lower-case name to number ("jan", "q1", "ytd", "fy", "hy1"); the
// reverse table is looked up with a name the caller lower-cased.
//
// Both are built while the program initialises, before the registration, and never changed afterwards:
// any number of threads may read them.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace rudev::controllers {

extern const std::map<int64_t, std::string> SHORT_PERIOD_DICTIONARY;
extern const std::map<std::string, int64_t> SHORT_PERIOD_DICTIONARY_REV;

// The display name of a period number; "" for a number the table does not hold.
std::string ShortPeriodName(int64_t period);
// The number of a lower-case period name; 0 for a name the table does not hold ("Jan" among them).
int64_t ShortPeriodNumber(const std::string& name);

}  // namespace rudev::controllers
