// The exports' workbooks are read back through the shared read-back library (tests/workbook_check).
#pragma once

#include "workbook_check/workbook_check.h"

namespace duvev_exports_test {

using workbook_check::OpenpyxlMissing;
using workbook_check::ReadWorkbook;
using workbook_check::SeenSheet;

}  // namespace duvev_exports_test
