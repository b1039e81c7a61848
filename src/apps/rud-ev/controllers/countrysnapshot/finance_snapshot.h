// The finance parts of the country snapshot: the financial snapshot rows of the chosen countries and the
// finance grid (the total column and three comparison columns of the chosen geography).
//
// The financial snapshot reads every metric of every category and the month and year-to-date value rows of
// the year, FX and codes (latest period first): per metric the latest month with a strictly positive
// actual, that first row's actual, and the year-to-date sums (with one code only its first row counts).
//
// The finance grid (FinanceGrid) reads the categories, the region master and two selections of the value
// rows (the preview "BusinessMetricsPreview" or the live "BusinessMetricsData") of the year and the year
// before: the first level (the view's total rows, summed per metric and period) and the second level
// (every code's rows, the later row of one code, metric and period winning). The variances compare the
// previous year's year-to-date actual with its budget, (A - B) / |B| (0 when B is 0); the baseline is the
// previous year's full-year forecast; every other figure, and whether a metric has total rows at all, is
// of the requested year. A country that no region record carries has no total rows (a grid of zeros).
#pragma once

#include <string>
#include <vector>

#include "apps/rud-ev/controllers/stagingarea/scorecard_grid.h"
#include "apps/rud-ev/models/scorecard.h"
#include "dalven/connection.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/record.h"

namespace rudev::controllers {

namespace countrysnapshot {

// The categories with the grid's fields set, the four column titles ("ColumnTitleTotal", "ColumnTitle1"
// to "ColumnTitle3") and the error of a failed read (then both others are empty).
struct FinanceGrid {
  std::vector<rudev::BusinessDriverL1Model> Drivers;
  toolkit::M ColumnInfo;
  toolkit::Error Err;
};

FinanceGrid BuildFinanceGrid(const dalven::ConnectionPtr& conn, bool preview, const std::string& fx,
                             const std::string& majorRegion, const std::string& country, const std::string& year);

// The financial snapshot rows of the categories over the value rows sorted latest period first.
toolkit::List FinancialSnapshotRows(const std::vector<rudev::BusinessDriverL1Model>& drivers,
                                    const std::vector<rudev::BusinessMetricsDataModel>& rows, int64_t year,
                                    size_t codeCount);
// The two stages of the financial snapshot's read.
toolkit::List FinancialSnapshotPipeline(const std::string& fx, int64_t year, const std::vector<std::string>& codes);

}  // namespace countrysnapshot
}  // namespace rudev::controllers
