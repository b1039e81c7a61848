// Reading the extract workbooks of the single-application loader.
#include "apps/duv-ev/controllers/extract/single_app_workbook.h"
#include "apps/duv-ev/helper/upload.h"

#include <cmath>

namespace duvev::controllers::extract {

toolkit::Error ReadWorkbookRows(const std::string& file, int minCells,
                                const std::function<toolkit::Error(int index, const xlsx::RowView& row)>& each) {
  auto [book, oerr] = xlsx::Reader::Open(file, duvev::helper::UploadReadLimits());
  if (oerr) return oerr;
  if (book.SheetCount() < 1) return toolkit::Error(file + ": the workbook has no sheet");
  auto [sheet, serr] = book.Sheet(0);
  if (serr) return serr;
  for (int r = 1; r < sheet.RowCount(); ++r) {
    xlsx::RowView row = sheet.Row(r);
    if (row.Size() < minCells) continue;
    if (toolkit::Error err = each(r, row)) return err;
  }
  return toolkit::Error();
}

std::string CellText(const xlsx::RowView& row, int col) { return row.Cell(col).Text(); }

double CellNumber(const xlsx::RowView& row, int col) {
  auto [value, err] = row.Cell(col).Number();
  if (err || !std::isfinite(value)) return 0;
  return value;
}

}  // namespace duvev::controllers::extract
