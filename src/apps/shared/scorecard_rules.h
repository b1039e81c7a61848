// The rules the scorecards of the business applications share for their published metric value rows:
// the choice of a key metric's row, the freshness of a row against the metric's update time and the
// comparison of an actual with its budget. Templates over an application's metric and value-row
// records (the fields they read are named below); the not-available markers are passed in by kind.
// Stateless; safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/time.h"

namespace appshared {

// The not-available marker of numeric value fields.
inline constexpr double kNotAvailableNumber = 130895111188.0;
// The not-available marker of text value fields (applications with letter-valued metrics).
inline constexpr const char* kNotAvailableText = "___NOT_AVAILABLE___";

// Whether the row's year-to-date actual (`ActualYTD`, or `ActualYTDStr` for a letter-valued metric when
// the row has that field) is not the marker.
template <class Row>
bool HasAvailableActual(const Row& row, bool alphabetical) {
  if constexpr (requires { row.ActualYTDStr; }) {
    if (alphabetical) return row.ActualYTDStr != kNotAvailableText;
  }
  return row.ActualYTD != kNotAvailableNumber;
}

// The last row (in the order given) with an available actual and `NAActual` false; the first row when
// none qualifies; a default row (every number 0, `Year` 0, the zero times) when there are none.
template <class Row>
Row ChooseRow(const std::vector<Row>& rows, bool alphabetical) {
  if (rows.empty()) return Row();
  const Row* chosen = nullptr;
  for (const auto& row : rows)
    if (HasAvailableActual(row, alphabetical) && !row.NAActual) chosen = &row;
  return chosen ? *chosen : rows.front();
}

// The time as the number YYYYMMDDhhmmss, formed in the time's own zone (the zero time: 10101000000).
int64_t FourteenDigits(const toolkit::Time& t);

// Whether a chosen row may give a key metric its figures: the row has a year (`Year` above 0) and the
// metric has no update time, or the row was updated later, to the second.
bool IsFresh(const toolkit::Time& metricUpdated, int64_t rowYear, const toolkit::Time& rowUpdated);
template <class Metric, class Row>
bool IsFresh(const Metric& m, const Row& row) {
  return IsFresh(m.UpdatedDate, int64_t(row.Year), row.UpdatedDate);
}

// Zeroes a number that holds the numeric marker, raising its not-available flag.
inline void ClearNotAvailable(double& value, bool& flag) {
  if (value == kNotAvailableNumber) {
    value = 0;
    flag = true;
  }
}

// Budget minus actual when lower is better (`valueType` 0), actual minus budget otherwise: positive
// when the actual is better than the budget in the metric's direction.
double BetterOrWorse(double actual, double budget, int64_t valueType);

}  // namespace appshared
