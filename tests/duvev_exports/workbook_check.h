// Reads an exported workbook twice, with the project's reader and with openpyxl (python3-openpyxl), and
// checks that both see the same cell values, merged ranges, bold fonts and alignments. What they saw
// is given back for the tests' own checks.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace duvev_exports_test {

struct SeenSheet {
  std::string name;
  std::map<std::string, std::string> cells;     // "A1" -> value, every stored cell
  std::map<std::string, bool> bold;             // "A1" -> bold font
  std::map<std::string, std::string> align;     // "A1" -> "<horizontal>/<vertical>", "" for the defaults
  std::map<std::string, bool> wrap;             // "A1" -> wrapped text
  std::set<std::string> merges;                 // "A1:A2"
  std::map<std::string, double> widths;         // "A" -> width set on the column
  std::vector<int> rowSizes;                    // stored cells per row (the project's reader)

  std::string At(const std::string& cell) const {
    auto it = cells.find(cell);
    return it == cells.end() ? std::string() : it->second;
  }
  double Width(const std::string& col) const {
    auto it = widths.find(col);
    return it == widths.end() ? 0 : it->second;
  }
};

// Both readings of the file; a difference between them fails the calling test.
std::vector<SeenSheet> ReadWorkbook(const std::string& path);

// Empty when /usr/bin/python3 imports openpyxl; otherwise why it does not (checked once per process).
const std::string& OpenpyxlMissing();

}  // namespace duvev_exports_test

// Skips the calling test, with the reason, when the workbooks cannot be read back with openpyxl.
#define REQUIRE_OPENPYXL()                                                                   \
  do {                                                                                       \
    if (const std::string& why_ = ::duvev_exports_test::OpenpyxlMissing(); !why_.empty()) \
      GTEST_SKIP() << why_;                                                                  \
  } while (0)

namespace duvev_exports_test {

}  // namespace duvev_exports_test
