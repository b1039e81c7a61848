// Reads a written workbook twice, with the project's reader (src/xlsx) and with openpyxl
// (python3-openpyxl), and checks that both see the same cell values, merged ranges, alignments, fills,
// borders, number formats and fonts. A difference between the two fails the calling test (through
// GoogleTest's EXPECT). What they saw is given back for the tests' own checks; column widths and row
// heights come from openpyxl alone.
//
// Colours are six upper-case hexadecimal digits ("FF0000"), and "" for theme and automatic colours.
#pragma once

#include <array>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace workbook_check {

struct SeenFill {
  std::string pattern;  // "solid", "gray125", ...; "" for none
  std::string color;    // the pattern's foreground colour (what a solid fill shows)
  friend bool operator==(const SeenFill&, const SeenFill&) = default;
};

struct SeenBorder {
  std::string style;  // "thin", "medium", "dashed", ...; "" for none
  std::string color;
  friend bool operator==(const SeenBorder&, const SeenBorder&) = default;
};

// Left, right, top, bottom.
using SeenBorders = std::array<SeenBorder, 4>;

struct SeenFont {
  std::string name;
  double size = 0;  // points
  std::string color;
  bool bold = false;
  friend bool operator==(const SeenFont&, const SeenFont&) = default;
};

std::ostream& operator<<(std::ostream& os, const SeenFill& f);
std::ostream& operator<<(std::ostream& os, const SeenBorder& b);
std::ostream& operator<<(std::ostream& os, const SeenFont& f);

struct SeenSheet {
  std::string name;
  std::map<std::string, std::string> cells;          // "A1" -> value, every stored cell
  std::map<std::string, bool> bold;                  // "A1" -> bold font
  std::map<std::string, std::string> align;          // "A1" -> "<horizontal>/<vertical>", "" for the defaults
  std::map<std::string, bool> wrap;                  // "A1" -> wrapped text
  std::map<std::string, SeenFill> fills;             // "A1" -> fill
  std::map<std::string, SeenBorders> borders;        // "A1" -> the four borders
  std::map<std::string, std::string> numberFormats;  // "A1" -> format code, "" for General
  std::map<std::string, SeenFont> fonts;             // "A1" -> font
  std::set<std::string> merges;                      // "A1:A2"
  std::map<std::string, double> widths;              // "A" -> width set on the column
  std::map<int, double> heights;                     // row number (1 for the first) -> height set, points
  std::vector<int> rowSizes;                         // stored cells per row (the project's reader)

  std::string At(const std::string& cell) const {
    auto it = cells.find(cell);
    return it == cells.end() ? std::string() : it->second;
  }
  double Height(int row) const {
    auto it = heights.find(row);
    return it == heights.end() ? 0 : it->second;
  }
  double Width(const std::string& col) const {
    auto it = widths.find(col);
    return it == widths.end() ? 0 : it->second;
  }
};

// Both readings of the file; a difference between them fails the calling test. Throws
// std::runtime_error when a reader cannot read the file at all.
std::vector<SeenSheet> ReadWorkbook(const std::string& path);

// Empty when /usr/bin/python3 imports openpyxl; otherwise why it does not (checked once per process).
const std::string& OpenpyxlMissing();

// Copies the workbook at `src` to `out` with its list of sheets emptied (openpyxl saves no workbook of no
// sheets); false when python3 fails.
bool WriteWithoutSheets(const std::string& src, const std::string& out);

// The files an upload must refuse, written with python's zip module alone (no openpyxl): a workbook of
// `size` rows of one number under a title row (ManyRows), a workbook whose sheet inflates to `size` MiB
// of blanks from a few KiB (ZipBomb), a workbook whose cell names a shared string the table lacks
// (BrokenSharedString), and a zip archive that is no workbook (PlainZip). False when python3 fails.
enum class Hostile { ManyRows, ZipBomb, BrokenSharedString, PlainZip };
bool WriteHostileFile(const std::string& path, Hostile kind, int size = 0);

}  // namespace workbook_check

// Skips the calling test, with the reason, when the workbooks cannot be read back with openpyxl.
#define REQUIRE_OPENPYXL()                                                                \
  do {                                                                                    \
    if (const std::string& why_ = ::workbook_check::OpenpyxlMissing(); !why_.empty()) \
      GTEST_SKIP() << why_;                                                               \
  } while (0)
