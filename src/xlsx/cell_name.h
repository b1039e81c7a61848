// Cell addresses: zero-based rows and columns, their A1 names, and rectangular ranges.
//
// Column 0 is "A", 25 "Z", 26 "AA"; row 0 is row "1". A sheet holds at most kMaxRows rows and kMaxColumns
// columns (the file format's limits); names beyond them do not parse. Pure functions, thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "toolkit/error.h"

namespace xlsx {

inline constexpr int kMaxRows = 1048576;
inline constexpr int kMaxColumns = 16384;

struct CellAddress {
  int row = 0;
  int col = 0;
  friend bool operator==(const CellAddress&, const CellAddress&) = default;
};

// A rectangle of cells, corners included. Make() orders the corners, so any two corners give the same range.
struct Range {
  int first_row = 0, first_col = 0, last_row = 0, last_col = 0;

  static Range Make(int row1, int col1, int row2, int col2);
  static Range Cell(int row, int col) { return Range{row, col, row, col}; }
  bool Contains(int row, int col) const {
    return row >= first_row && row <= last_row && col >= first_col && col <= last_col;
  }
  bool Overlaps(const Range& o) const {
    return first_row <= o.last_row && o.first_row <= last_row && first_col <= o.last_col && o.first_col <= last_col;
  }
  bool IsSingleCell() const { return first_row == last_row && first_col == last_col; }
  friend bool operator==(const Range&, const Range&) = default;
};

// "A" for 0, "AA" for 26; the empty text for a negative column.
std::string ColumnName(int col);
// Letters (either case) to the zero-based column; an error for anything else or beyond kMaxColumns.
std::pair<int, toolkit::Error> ParseColumnName(std::string_view letters);
// "C7" for row 6, column 2.
std::string CellName(int row, int col);
// "C7", "c7" or "$C$7" to its address.
std::pair<CellAddress, toolkit::Error> ParseCellName(std::string_view name);
// "A1:C3" (corners in any order) or a single cell name "B2".
std::pair<Range, toolkit::Error> ParseRange(std::string_view text);
// "A1:C3"; a single cell gives its own name.
std::string RangeName(const Range& r);

}  // namespace xlsx
