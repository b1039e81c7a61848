// Column letters and cell names of workbook sheets. Pure functions; thread-safe.
#pragma once

#include <string>

namespace appshared {

// The letters of a zero-based column: 0 "A", 25 "Z", 26 "AA", 701 "ZZ", 702 "AAA"; negative gives "".
std::string GetExcelCol(int col);

// GetExcelCol(col) followed by the decimal row; a row of -1 gives the letters alone.
std::string ExcelCell(int col, int row);

// The letters followed by the decimal row.
std::string JoinExcelCol(const std::string& col, int row);

// The letters of a one-based column number from 0 to 702 (fraction cut off): 0 " ", 1 "A", 26 "Z",
// 27 "AA", 52 "AZ", 53 "BA", 702 "ZZ". Values outside 0 .. 702 (and not-a-number) give "".
std::string ExcelCol(double value);

}  // namespace appshared
