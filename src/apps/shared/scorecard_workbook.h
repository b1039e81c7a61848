// The scorecard workbook the business applications export from their scorecard pages: categories and
// key metrics down the left, the whole bank, each region and each country across (year-to-date actual
// and actual against budget per region and country), status fills, "N/A" for a country's missing
// budget comparison, and a closing line under the table. The application decodes the page's grid,
// passes the region and country headings and its own rules for values of the wrong kind, and saves
// the workbook itself. Also the framed merge both scorecard-style workbooks use.
// Pure functions over their arguments; safe from any thread.
#pragma once

#include <string>
#include <vector>

#include "toolkit/error.h"
#include "toolkit/m.h"
#include "xlsx/cell_name.h"
#include "xlsx/style.h"
#include "xlsx/workbook.h"

namespace appshared {

// Merges the range. Its first cell carries the style; every other cell of the range gets only the
// borders of the first cell that lie on the range's outer edges, so that spreadsheet programs draw the
// frame of the whole range and readers that rebuild covered cells from the first one see the same.
toolkit::Error MergeFramed(xlsx::Workbook& book, xlsx::Sheet& sheet, const xlsx::Range& range, xlsx::StyleId first);

// The fill colour of a status word: "f74e4e", "FFD24D", "6AC17B" for exactly "red", "amber", "green";
// "ffffff" for any other text.
std::string ScorecardStatusFill(const std::string& word);

struct ScorecardWorkbookPlan {
  std::vector<std::string> Regions;    // region headings, left to right
  std::vector<std::string> Countries;  // country headings, left to right
  // Strict: a category, key metric or region/country entry lacking a key or holding another kind than
  // the grid gives stops the export (std::runtime_error) before anything is written. Lenient: such a
  // cell is written blank (a flag of another kind blanks the cell it guards) and the row goes on.
  bool Strict = true;
  // The height of the two spacer rows above the headings, in points; 0 leaves them as they are.
  double SpacerRowHeight = 0;
  // The workbook's default font (what cells without a font of their own show); empty keeps the book's.
  std::string DefaultFont;
  double DefaultFontSize = 0;
};

// Writes sheet "Sheet1" of the categories (the grid's list: "Name", "BusinessMetric" with each key
// metric's "Description", "MetricType", "DecimalFormat", the four NA flags, the four global values,
// "Display", "RegionalData", "CountryData" and "LastUpdate"). Columns: A spacer, B category, C label,
// D to G the whole bank, two per region, two per country, then the last update; "PERCENTAGE" values
// are divided by 100 and every value cell of a row has the row's number format (CellNumberFormat).
// Exactly one pair of cells per heading is written for each metric (missing entries blank).
toolkit::Error WriteScorecardWorkbook(xlsx::Workbook& book, const toolkit::List& categories,
                                      const ScorecardWorkbookPlan& plan);

}  // namespace appshared
