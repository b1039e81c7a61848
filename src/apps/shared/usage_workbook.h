// The application usage workbook of both business applications: one sheet "Sheet1" in Calibri 11, the
// bold header of its eleven columns and one regular row per kept audit record, in the order given.
// The applications differ in the layout of the "Action Time" cells, in what a record without a time
// prints there, and in which records get a row; they pass those in.
//
// Pure over its arguments; the workbook belongs to one request.
#pragma once

#include <functional>
#include <vector>

#include "apps/shared/report_workbook.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "xlsx/workbook.h"

namespace appshared {

struct UsageWorkbookRules {
  LongDateLayout dateLayout = kFullMonthLongDate;  // "dateaccess" in UTC in this layout
  bool emptyWithoutTime = false;                   // no time in "dateaccess": an empty cell (else the zero time)
  std::function<bool(const toolkit::M&)> keep;     // the records that get a row (every one without)
};

// Adds the sheet to the empty workbook and writes the header and the rows; the sheet's or a cell's error.
toolkit::Error WriteUsageWorkbook(xlsx::Workbook* book, const std::vector<toolkit::M>& rows,
                                  const UsageWorkbookRules& rules);

}  // namespace appshared
