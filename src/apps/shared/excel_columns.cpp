/*
 * Computes sheet column letters, counting from zero in GetExcelCol and from one in ExcelCol, and
 * joins letters to row numbers.
 */
#include "apps/shared/excel_columns.h"

#include <cmath>
#include <string_view>

namespace appshared {

std::string GetExcelCol(int col) {
  if (col < 0) return "";
  std::string letters;
  // Widened first so that adding 1 cannot overflow. Column 27 starts at n = 28, giving "B", then n
  // = 1 puts "A" before it: "AB".
  for (long long n = static_cast<long long>(col) + 1; n > 0; n = (n - 1) / 26)
    letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
  return letters;
}

std::string ExcelCell(int col, int row) {
  if (row == -1) return GetExcelCol(col);
  return GetExcelCol(col) + std::to_string(row);
}

std::string JoinExcelCol(const std::string& col, int row) { return col + std::to_string(row); }

std::string ExcelCol(double value) {
  static constexpr std::string_view kAlphabet = " ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // Written as a negation so that not-a-number fails it too.
  if (!(value >= 0 && value <= 702)) return "";
  const int v = static_cast<int>(value);
  if (value <= 26) return std::string(1, kAlphabet[v]);
  const int first = static_cast<int>(std::ceil(value / 26)) - 1;
  int second = v % 26;
  if (second == 0) second = 26;
  if (first < 0 || first > 26) return "";
  return std::string{kAlphabet[first], kAlphabet[second]};
}

}  // namespace appshared
