// The months a metric-validation request covers and the metric filter of its lists, shared by the
// business applications' validation pages, saves, publishing and exports. Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <string>

namespace appshared {

// The data year and the months of a request; empty when First > Last.
struct PeriodRange {
  int Year = 1;
  int First = 1;
  int Last = 12;
  bool Empty() const { return First > Last; }
  // The last month of a value grid, which always starts in January: Last, or January when the first
  // month lies after the last.
  int GridEnd() const { return Empty() ? 1 : Last; }
};

// The range of `to` and `from` (six year-month digits each, "200601") with `scYear` when both are
// empty; a text that is not valid year-month digits reads as January of the year 1.
PeriodRange RangeOf(const std::string& to, const std::string& from, int64_t scYear);

// The metric filter: `bmid` empty or equal to the metric's id, and `search` empty, or `bmid` given, or
// the lower-cased heading containing the lower-cased search text.
bool MetricPasses(const std::string& id, const std::string& heading, const std::string& bmid,
                  const std::string& search);

// "Mar2018" and "Mar-2018" for month 3 of 2018.
std::string PeriodKey(int year, int month);
std::string PeriodTitle(int year, int month);

}  // namespace appshared
