// The metric-validation workbook the business applications export from their validation pages: a
// header row, one title row per key metric merged over 17 columns, and one row per grid line with the
// baseline, the months of the export (values, budgets or status fills), the year-to-date actual, the
// full-year forecast and the target; the rows of the whole bank and the region totals in bold. The
// application reads its payload, chooses the months and its rules for values of the wrong kind, and
// saves the workbook itself. Pure functions over their arguments; safe from any thread.
#pragma once

#include <string>
#include <vector>

#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "xlsx/workbook.h"

namespace appshared {

// One month column: its title ("Mar-2018") and the key of its cells in the grid lines ("Mar2018").
struct StagingMonth {
  std::string Title;
  std::string Key;
};

struct StagingWorkbookPlan {
  std::vector<StagingMonth> Months;
  // "RAG": status fills; "Budget": budgets; any other text: the month values.
  std::string Option;
  // Strict: an entry that is no object, a "DataList" that is no list, a "DataPoint" or "CountryName"
  // that is no text, a month value (under the option in force) that is neither a number nor a text, or
  // a missing or non-text status stops the export (std::runtime_error). Lenient: such a cell shows
  // "N/A" (a status of another kind leaves the cell unstyled) and the row goes on.
  bool Strict = true;
  // Budget mode first looks at the month value: a text there gives "N/A" whatever the budget holds.
  bool BudgetAfterValueText = false;
  // The workbook's default font (what cells without a font of their own show); empty keeps the book's.
  std::string DefaultFont;
  double DefaultFontSize = 0;
  // The key of a grid line's list of the keys that nothing was staged for (texts): a month value or a
  // summary cell under a listed key is written empty (styled as its row), so that nothing uploaded reads
  // apart from a stored 0. Empty: the lines carry no such list and every cell shows its number.
  std::string UnstagedKey;
};

// The header row of a validation export: "Metrics", "Baseline 2017", the month titles, "YTD Actual 2017",
// "Full Year Forecast 2017", "Target 2018".
std::vector<std::string> StagingHeader(const std::vector<StagingMonth>& months);

// Writes sheet "Sheet1" of the metric entries ("DataPoint", "DataList" of grid lines).
toolkit::Error WriteStagingWorkbook(xlsx::Workbook& book, const std::vector<toolkit::M>& metrics,
                                    const StagingWorkbookPlan& plan);

// Whether a grid line's name is exactly "GLOBAL", "TOTAL AME", "TOTAL ASA" or "TOTAL GCNA".
bool StagingTotalRow(const std::string& name);

// "stagingarea_" + the time in UTC as YYYYMMDD_HHMMSS + ".xlsx".
std::string StagingExportName(const toolkit::Time& now);

}  // namespace appshared
