/*
 * Converts between zero-based cell positions and their A1 names, for single cells and for
 * rectangles. ParseRange splits its text at the colon and gives each half to ParseCellName, which
 * hands the letters on to ParseColumnName; RangeName and CellName go the other way through
 * ColumnName. Parse failures come back as the error half of a pair, so test that half before using
 * the value.
 */
#include "xlsx/cell_name.h"

#include <algorithm>

namespace xlsx {

Range Range::Make(int row1, int col1, int row2, int col2) {
  return Range{std::min(row1, row2), std::min(col1, col2), std::max(row1, row2), std::max(col1, col2)};
}

std::string ColumnName(int col) {
  if (col < 0) return std::string();
  std::string out;
  // Column letters are base-26 digits that run from 1 to 26 with no zero, so n is one-based and
  // each step works on n - 1. Column 26 gives n = 27: remainder 0 writes "A", n becomes 1, and a
  // second "A" makes "AA".
  int n = col + 1;
  while (n > 0) {
    int rem = (n - 1) % 26;
    out.insert(out.begin(), static_cast<char>('A' + rem));
    n = (n - 1) / 26;
  }
  return out;
}

std::pair<int, toolkit::Error> ParseColumnName(std::string_view letters) {
  // Three letters reach past XFD, the last column, and the cap also keeps n small enough that it
  // cannot overflow.
  if (letters.empty() || letters.size() > 3) {
    return {0, toolkit::Error("xlsx: \"" + std::string(letters) + "\" is not a column name")};
  }
  int n = 0;
  for (char ch : letters) {
    char u = (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch;
    if (u < 'A' || u > 'Z') return {0, toolkit::Error("xlsx: \"" + std::string(letters) + "\" is not a column name")};
    n = n * 26 + (u - 'A' + 1);
  }
  if (n > kMaxColumns) {
    return {0, toolkit::Error("xlsx: column \"" + std::string(letters) + "\" is beyond the last column XFD")};
  }
  return {n - 1, toolkit::Error()};
}

std::string CellName(int row, int col) { return ColumnName(col) + std::to_string(row + 1); }

std::pair<CellAddress, toolkit::Error> ParseCellName(std::string_view name) {
  auto bad = [&] { return std::pair<CellAddress, toolkit::Error>{{}, toolkit::Error("xlsx: \"" + std::string(name) + "\" is not a cell name")}; };
  size_t i = 0;
  if (i < name.size() && name[i] == '$') ++i;
  size_t letters_start = i;
  while (i < name.size() && ((name[i] >= 'A' && name[i] <= 'Z') || (name[i] >= 'a' && name[i] <= 'z'))) ++i;
  std::string_view letters = name.substr(letters_start, i - letters_start);
  if (i < name.size() && name[i] == '$') ++i;
  std::string_view digits = name.substr(i);
  // Seven digits are enough for 1048576 and fit an int. Refusing a leading zero also refuses row
  // 0, so row - 1 below cannot go negative.
  if (letters.empty() || digits.empty() || digits.size() > 7 || digits[0] == '0') return bad();
  int row = 0;
  for (char ch : digits) {
    if (ch < '0' || ch > '9') return bad();
    row = row * 10 + (ch - '0');
  }
  if (row > kMaxRows) return bad();
  auto [col, err] = ParseColumnName(letters);
  if (err) return bad();
  return {CellAddress{row - 1, col}, toolkit::Error()};
}

std::pair<Range, toolkit::Error> ParseRange(std::string_view text) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    auto [a, err] = ParseCellName(text);
    if (err) return {Range{}, err};
    return {Range::Cell(a.row, a.col), toolkit::Error()};
  }
  auto [a, e1] = ParseCellName(text.substr(0, colon));
  // The half's own error is replaced so that the message quotes the whole range text.
  if (e1) return {Range{}, toolkit::Error("xlsx: \"" + std::string(text) + "\" is not a range")};
  auto [b, e2] = ParseCellName(text.substr(colon + 1));
  if (e2) return {Range{}, toolkit::Error("xlsx: \"" + std::string(text) + "\" is not a range")};
  return {Range::Make(a.row, a.col, b.row, b.col), toolkit::Error()};
}

std::string RangeName(const Range& r) {
  if (r.IsSingleCell()) return CellName(r.first_row, r.first_col);
  return CellName(r.first_row, r.first_col) + ":" + CellName(r.last_row, r.last_col);
}

}  // namespace xlsx
