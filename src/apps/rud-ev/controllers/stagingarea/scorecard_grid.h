// The types of the scorecard grid engine (StagingAreaController::ProcessData).
//
// ProcessData reads the categories (BusinessDriverL1), the region master (Region) and two selections of
// the value rows of one scenario (the preview "BusinessMetricsPreview" or the live "BusinessMetricsData"),
// and gives the categories with their computed metric fields and the grid's column information:
//
// - the view: "GLOBAL" (country and major region both exactly "GLOBAL"), "REGION" (country "GLOBAL") or
//   "COUNTRY"; each view has a total column, three columns and a country column, each with a title and
//   the codes it sums;
// - the first level: metric id -> short period number -> totals, from the rows of the view's total for
//   the year and the year before; the twenty periods of the year always exist, with an empty row list
//   where no row was added (so a page tells "no data" from a zero);
// - the second level: code -> metric id -> short period number -> totals of the detail rows of the year
//   (a later row of one code, metric and period replaces an earlier one; no row lists).
//
// The "COUNTRY" view's total is the sum of the total rows of every code the region records of that
// country carry; it reads no total rows when no region record carries the country.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "apps/rud-ev/models/scorecard.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/nullable_list.h"
#include "toolkit/record.h"

namespace rudev::controllers::scorecard {

// The grid request of the scorecard's data routes and of the country snapshot's finance grid: six texts
// (JSON keys the field names). Each route gives the empty ones its own defaults; `ForCategory` exactly
// "ScorecardPreview" reads the preview rows.
struct ScorecardDataParam {
  std::string Region;
  std::string Country;
  std::string FX;
  std::string ForCategory;
  std::string Year;
  std::string Month;
};
PXQ_RECORD(controllers, ScorecardDataParam, (Region)(Country)(FX)(ForCategory)(Year)(Month))

// The totals of one metric, one code and one period, and the rows added into them (first level only;
// null at the second level).
struct StagingAreaValues {
  double Actual = 0;
  double Budget = 0;
  double Forecast = 0;
  toolkit::NullableList<rudev::BusinessMetricsDataModel> Details;
};
PXQ_RECORD(scorecard, StagingAreaValues, (Actual)(Budget)(Forecast)(Details))

// Short period number (year * 100 + period) -> totals.
using PeriodTotals = std::map<int64_t, StagingAreaValues>;
// Metric id -> periods.
using MetricTotals = std::map<std::string, PeriodTotals>;
// The second level as it is built and written: code -> metric id -> short period number as text ->
// totals (it is only looked up by a few keys, and written whole).
using CodeTotals = std::map<std::string, std::map<std::string, std::map<std::string, StagingAreaValues>>>;

// The view's columns: a title and the codes summed into the column.
struct GridColumn {
  std::string Title;
  std::vector<std::string> Codes;
};

enum class GridView { Global, Region, Country };

struct GridColumns {
  GridView View = GridView::Global;
  std::string TotalTitle;
  GridColumn Columns[3];
  GridColumn Country;
};

// What ProcessData gives: the categories with the computed fields, `columnsInfo` ("ColumnTitleTotal",
// "ColumnTitle1" to "ColumnTitle3", "ColumnTitleCountry", "data1stLevel", "data2ndLevel", "LatestMonth")
// and the error of a failed read (then both others are empty).
struct GridResult {
  std::vector<rudev::BusinessDriverL1Model> Categories;
  toolkit::M ColumnsInfo;
  toolkit::Error Err;
};

// The title of a major region's total column: "<Region> Total" with the region its records name, or
// with the major region (as stored) when they name more than one, since the total sums them all; "" when
// the region master holds no record of it.
std::string RegionTotalTitle(const std::vector<rudev::RegionModel>& regions, const std::string& majorRegion);

// The view and its columns from the region master.
GridColumns ColumnsOf(const std::vector<rudev::RegionModel>& regions, const std::string& majorRegion,
                      const std::string& country);

// A decimal integer of the whole text (a sign allowed); 0 when it does not parse.
int64_t DecimalOr0(const std::string& text);

// The latest month 1 to 12 of the year in which some metric of the categories has a positive first-level
// actual; 0 when none has.
int64_t LatestMonth(const std::vector<rudev::BusinessDriverL1Model>& categories, const MetricTotals& level1,
                    int64_t year);

}  // namespace rudev::controllers::scorecard
