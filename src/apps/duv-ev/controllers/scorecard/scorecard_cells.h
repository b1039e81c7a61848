// The values of the scorecard grid: how the published rows of a key metric become its whole-bank
// ("GLOBAL") cell, its region cells and its country cells. Every function here is a plain computation on
// records; the reads that feed them are the grid's (scorecard_grid.cpp). Stateless; safe from any thread.
//
// Each key metric is computed in two passes: the reported-period pass (the month the scorecard periods
// record for the metric) and the latest-row pass (the latest row with an available actual, which also
// gets the to-target percentage).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "apps/duv-ev/models/metric_data.h"
#include "apps/shared/scorecard_rules.h"
#include "apps/duv-ev/models/scorecard.h"
#include "toolkit/time.h"

namespace duvev::controllers::scorecard {

// The not-available markers of numeric and text fields.
inline constexpr double kNotAvailableNumber = appshared::kNotAvailableNumber;
inline constexpr const char* kNotAvailableText = appshared::kNotAvailableText;

enum class Pass { Reported, Latest };

// A metric of type "ABC" keeps letters in the text fields; every other type numbers.
bool IsAlphabetical(const duvev::BusinessMetric& m);
// Whether the row's year-to-date actual is not the marker of the metric's kind.
bool HasAvailableActual(const duvev::BusinessMetricsDataModel& row, const duvev::BusinessMetric& m);

// The rules below are the shared ones of apps/shared/scorecard_rules.h over duv-ev's records.
// The last row (in read order) with an available actual and NAActual false; the first row when none
// qualifies; an empty row (Year 0) when there are none.
duvev::BusinessMetricsDataModel ChooseRow(const std::vector<duvev::BusinessMetricsDataModel>& rows,
                                          const duvev::BusinessMetric& m);

// The time as the number YYYYMMDDhhmmss, formed in the time's own zone.
int64_t FourteenDigits(const toolkit::Time& t);
// Whether the chosen row may set the metric's GLOBAL cell: the row has a year and the metric has no
// update time, or the row was updated later (to the second).
bool IsFresh(const duvev::BusinessMetric& m, const duvev::BusinessMetricsDataModel& row);

// Budget - actual when lower is better (ValueType 0), actual - budget otherwise.
double BetterOrWorse(double actual, double budget, int valueType);

struct ToTarget {
  double Percent = 0;  // 100 times the ratio
  bool Flagged = false;
};
// The to-target percentage of actual a against budget b.
ToTarget ToTargetOf(double a, double b, int valueType);

// Sets the metric's GLOBAL cell from the chosen row when IsFresh holds, else the not-available reset.
void ApplyChosenRow(duvev::BusinessMetric& m, const duvev::BusinessMetricsDataModel& row, Pass pass);
// The GLOBAL cell from the row, unconditionally.
void SetGlobalCell(duvev::BusinessMetric& m, duvev::BusinessMetricsDataModel row, Pass pass);
// Every value of the GLOBAL cell not available.
void NotAvailableReset(duvev::BusinessMetric& m, Pass pass);
// What a metric shows when its whole-bank rows could not be fetched.
void ReadFailureValues(duvev::BusinessMetric& m);

// A region or country cell named `name` from its row; `row` null when none was found (or the read
// failed).
duvev::MetricPartialData RegionCell(const duvev::BusinessMetric& m, const std::string& name,
                                    const duvev::BusinessMetricsDataModel* row, Pass pass);
duvev::MetricPartialData CountryCell(const duvev::BusinessMetric& m, const std::string& name,
                                     const duvev::BusinessMetricsDataModel* row, Pass pass);

}  // namespace duvev::controllers::scorecard
