// The measures of web-cb's scorecard analyses over one value row: the achievement ratio by direction,
// the projections, the gap and the ranking's country entry. Pure functions; safe from any thread.
#pragma once

#include <optional>
#include <cstdint>
#include <string>
#include <vector>

#include "apps/web-cb/models/scorecard.h"
#include "dalven/connection.h"
#include "toolkit/error.h"
#include "toolkit/m.h"

namespace webcb::controllers::analysis {

// The number that marks a value that is not available.
inline constexpr double kNotAvailable = 130895111188;

inline constexpr const char* kRegionMaster = "Region";
inline constexpr const char* kValueRows = "BusinessMetricsData";

// True when the record holds true under the key.
bool Flag(const toolkit::M& rec, const char* key);

// The achievement ratio of actual `a` against target `t` in the metric's direction (0 where the divisor
// is 0). A target that holds the marker is an ordinary number here.
double AchievementRatio(bool higherIsBetter, double t, double a);

// The measures of the country analysis and the full-year ranking: "Target", "NATarget", "Actual",
// "NAActual", "ActualPercent", "Projection", "BudgetProjection" with their "NA" flags, "ActualPercentage",
// "Gap" and "NAGap", and with `overTarget` "OverTarget".
void SetRowMeasures(toolkit::M& rec, const webcb::BusinessMetricsDataModel& row, bool higherIsBetter, bool overTarget);

// The metrics ranking's country entry of a row: "Region", "CountryCode", "CountryName", "NAData",
// "Actual", "NAActual", "ActualPercentage" and "PercentGap".
toolkit::M RankingEntry(const webcb::BusinessMetricsDataModel& row, bool higherIsBetter);

// The key metric of the year's definitions: the entry with the id in the first category that lists it;
// none when no category does. `opened` tells whether the query could be opened at all.
toolkit::Error ReadKeyMetric(const dalven::ConnectionPtr& conn, const std::string& table, const std::string& id,
                             std::optional<webcb::BusinessMetric>* out, bool* opened);

// The value rows of the metric for the country through the scorecard year, newest first.
toolkit::Error ReadYearRows(const dalven::ConnectionPtr& conn, const std::string& country, int64_t year,
                            const std::string& bmid, std::vector<webcb::BusinessMetricsDataModel>* out);

}  // namespace webcb::controllers::analysis
