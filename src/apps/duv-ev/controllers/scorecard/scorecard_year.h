// The year structure of a hosted application's scorecard: the categories ("BusinessDriverL1") and the
// summary rows ("SummaryBusinessDriver") kept per year. A year that has none of one of them gets them
// copied from the nearest year that has some (upward for a past year, downward otherwise), the copied
// categories without their key metrics. Each operation opens connections of its own; safe from any
// thread. Copies of one application's year run one at a time within the process (a second request
// waits and then finds the year set up); across processes two copies write the same rows under the
// same ids, so they leave no duplicates.
#pragma once

#include <cstdint>
#include <string>

namespace duvev::controllers {
class BaseController;
}

namespace duvev::controllers::scorecard {

// How many years the source-year search tests in its direction, the requested year included.
inline constexpr int kSourceYearBound = 10;

// Whether the collection holds at least one category / one summary row; false when the store cannot
// be read.
bool checkingScorecardAvailabilityData(const BaseController& base, const std::string& table);
bool checkingScorecardAvailabilityDataSBD(const BaseController& base, const std::string& table);

// Copies what the year lacks from the nearest year that has it. The connection's error text when no
// connection could be opened, else the empty text. The search ends at the bound, and at the first test
// that fails to read the store.
std::string checkingScorecardAvailability(const BaseController& base, const std::string& key, int64_t year,
                                          int64_t currentYear);

}  // namespace duvev::controllers::scorecard
