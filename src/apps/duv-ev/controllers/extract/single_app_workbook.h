// The workbook rows of the single-application extract loader: the first sheet of an extract workbook,
// its header row skipped, rows with fewer than a given number of cells left out.
#pragma once

#include <functional>
#include <string>

#include "toolkit/error.h"
#include "xlsx/reader.h"

namespace duvev::controllers::extract {

// Calls `each` with the sheet index and the row for every row after the header of the first sheet that
// has at least `minCells` cells, in sheet order; the first failure of `each` is returned. A workbook
// that cannot be opened (a missing file, one the reader refuses or whose sheet breaks a read limit)
// and one without a sheet give the reader's error and read no row.
toolkit::Error ReadWorkbookRows(const std::string& file, int minCells,
                                const std::function<toolkit::Error(int index, const xlsx::RowView& row)>& each);

// The shown text of a cell (the empty text beyond the row).
std::string CellText(const xlsx::RowView& row, int col);
// The cell read as a number; 0 for a cell that is not one.
double CellNumber(const xlsx::RowView& row, int col);

}  // namespace duvev::controllers::extract
