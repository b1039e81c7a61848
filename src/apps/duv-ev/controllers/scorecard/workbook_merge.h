// Merged ranges of the scorecard and metric validation workbooks. The range's first cell carries the
// style; every other cell of the range gets only the borders of the first cell that lie on the
// range's outer edges, so that spreadsheet programs draw the frame of the whole range and readers that
// rebuild covered cells from the first one see the same.
#pragma once

#include "toolkit/error.h"
#include "xlsx/cell_name.h"
#include "xlsx/style.h"
#include "xlsx/workbook.h"

namespace duvev::controllers::scorecard {

inline toolkit::Error MergeFramed(xlsx::Workbook& book, xlsx::Sheet& sheet, const xlsx::Range& range,
                                  xlsx::StyleId first) {
  if (toolkit::Error err = sheet.Merge(range)) return err;
  const xlsx::Style base = book.StyleOf(first);
  for (int r = range.first_row; r <= range.last_row; ++r)
    for (int c = range.first_col; c <= range.last_col; ++c) {
      if (r == range.first_row && c == range.first_col) continue;
      xlsx::Style edge;
      if (r == range.first_row) edge.top = base.top;
      if (r == range.last_row) edge.bottom = base.bottom;
      if (c == range.first_col) edge.left = base.left;
      if (c == range.last_col) edge.right = base.right;
      if (toolkit::Error err = sheet.SetStyle(r, c, book.AddStyle(edge))) return err;
    }
  return {};
}

}  // namespace duvev::controllers::scorecard
