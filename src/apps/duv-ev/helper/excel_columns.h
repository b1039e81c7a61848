// Column letters and cell names of workbook sheets live in the shared library of the business
// applications (apps/shared/excel_columns.h); duv-ev's code names them here.
#pragma once

#include "apps/shared/excel_columns.h"

namespace duvev::helper {

using appshared::ExcelCell;
using appshared::ExcelCol;
using appshared::GetExcelCol;
using appshared::JoinExcelCol;

}  // namespace duvev::helper
