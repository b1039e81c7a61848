// What the scorecard analyses share: the request record, the reading of a metric's definition, the
// geography and the metric rows, and the two measure groups of one metric row (the achievement ratios
// and the target comparison). Pure functions over a connection the caller owns; safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "apps/duv-ev/models/metric_data.h"
#include "apps/shared/analysis_rows.h"
#include "apps/duv-ev/models/scorecard.h"
#include "dalven/connection.h"
#include "dalven/filter.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/record.h"

namespace duvev::controllers {

// The request of the scorecard analysis page; keys are the field names in any letter case.
struct ParmScorecardAnalysis {
  std::string BusinessMetrics;
  std::string Region;
  std::string Country;
  std::string Period;  // "20060102": the first day of the reporting month
  int64_t SCYear = 0;
  std::string Key;
};
PXQ_RECORD(controllers, ParmScorecardAnalysis, (BusinessMetrics)(Region)(Country)(Period)(SCYear)(Key))

// The number that marks a metric value that is not available.
inline constexpr double kScorecardNotAvailable = 130895111188;

// The first definition row of the year whose metric list holds the metric (none: `found` false).
// `queryFailed` tells a query that could not be run from rows that could not be fetched.
struct MetricDefinition {
  bool found = false;
  duvev::BusinessDriverL1Model row;
};
toolkit::Error ReadMetricDefinition(const dalven::ConnectionPtr& conn, const std::string& table,
                                    const std::string& bmid, MetricDefinition* out, bool* queryFailed);

// The country rows of the geography and the metric-row reads are the shared ones.
using appshared::CountryRow;
using appshared::ReadCountryRows;
using appshared::ReadMetricRows;

// "ActualPercent", "Projection" and "BudgetProjection" with their "NA" flags, in the direction of one
// matching definition entry; markers read as 0.
void SetAchievementRatios(toolkit::M& rec, const duvev::BusinessMetricsDataModel& row, bool higherIsBetter);

// "NATarget", "Target", "NAActual", "Actual", "ActualPercentage", "NAGap" and "Gap" of the row. A target
// that holds the marker gives an "ActualPercentage" of 0.
void SetTargetComparison(toolkit::M& rec, const duvev::BusinessMetricsDataModel& row, bool higherIsBetter);

}  // namespace duvev::controllers
