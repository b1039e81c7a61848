// The bubble chart of three key metrics that duv-ev and rud-ev share: one aggregation per period over the
// published metric values that sums each value's actual into the axis (or axes) of its metric and groups
// the sums by a geography field, and the period codes of a kind of period. The applications build the
// first stage's filter themselves (their country and region rules differ) and check the grouping field
// by their own rule before it reaches BubblePipeline.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dalven/connection.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "toolkit/value.h"

namespace appshared {

// The payload of both bubble routes; its JSON keys are the field names. `Date` is the period number of a
// single period (year × 100 + period code); `YearStart`, `YearFinish` and `DateMode` give a range.
struct MetricAnalysisParam {
  std::string XAxis;
  std::string YAxis;
  std::string BubbleSize;
  std::string Scenario;
  std::string FX;
  int64_t Date = 0;
  std::vector<std::string> Regions;
  std::vector<std::string> Countries;
  int64_t YearStart = 0;
  int64_t YearFinish = 0;
  std::string DateMode;
};
PXQ_RECORD(appshared, MetricAnalysisParam,
           (XAxis)(YAxis)(BubbleSize)(Scenario)(FX)(Date)(Regions)(Countries)(YearStart)(YearFinish)(DateMode))

// The three metric ids of a chart and the field its bubbles are grouped by.
struct BubbleAxes {
  std::string X;
  std::string Y;
  std::string Size;
  std::string Scenario;
};

// The axes and grouping field of a payload.
BubbleAxes AxesOf(const MetricAnalysisParam& p);

// The filter every bubble read starts with: {"shortperiodnumber": period, "fx": fx, "bmid": {"$in": [X, Y,
// Size]}}; the caller adds its country and region conditions.
toolkit::M BubbleMatch(const BubbleAxes& axes, int64_t period, const std::string& fx);

// The texts as a list of values (for "$in").
toolkit::List BubbleTexts(const std::vector<std::string>& texts);

// The four stages: $match `where`; $project "x", "y", "value" (the actual where "bmid" is the axis's
// metric, else the whole number 0) with "countrycode", "country" and "majorregion"; $group on "$" +
// Scenario summing the three; $project "country" ("$_id"), "x", "y" and "size" ("$value"). With
// `presence`, the group also counts the rows of each axis's metric ("xn", "yn", "sizen"), so that a
// group without a value of a metric is told from one whose value is 0.
toolkit::List BubblePipeline(toolkit::M where, const BubbleAxes& axes, bool presence = false);

// Every row of the pipeline over `table` on `conn`, as maps; the query's or the fetch's error.
std::pair<toolkit::List, toolkit::Error> BubbleRows(const dalven::ConnectionPtr& conn, const std::string& table,
                                                    const toolkit::List& pipeline);

// The first and last period code of a kind of period: "Monthly" 1–12, "Quarterly" 13–16, "Half Year" 19–20,
// "Fiscal Year" 18; any other text 0 (one period per year ending in "00").
std::pair<int, int> BubblePeriodCodes(const std::string& mode);

// The period text of a year and a code: the year's digits and the code in two digits ("201703").
std::string BubblePeriodText(int64_t year, int code);

}  // namespace appshared
