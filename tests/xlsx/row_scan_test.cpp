// A row of plain cells is read by a scan of its own; any other row by the XML parser. Each case here
// is read twice, once as written and once with a comment inside the row (which sends it to the
// parser), and both reads must agree cell by cell, errors included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xlsx/reader.h"
#include "xlsx/test_files.h"

namespace {

const char* kScanSheetHead =
    "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
const char* kScanSheetTail = "</sheetData></worksheet>";
const char* kStrings =
    "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<si><t>first</t></si><si><t>second</t></si></sst>";

// An error's text without the file's path, which differs between the two reads.
std::string Unplaced(std::string text, const std::string& path) {
  for (size_t at; (at = text.find(path)) != std::string::npos;) text.replace(at, path.size(), "<file>");
  return text;
}

// Everything a read shows of a sheet, one line per cell, or the error.
std::string Picture(const std::string& path, const xlsx::ReadLimits& limits = xlsx::ReadLimits()) {
  auto [r, err] = xlsx::Reader::Open(path, limits);
  if (err) return "open: " + Unplaced(err.Text(), path);
  auto [sheet, e2] = r.Sheet(0);
  if (e2) return "sheet: " + Unplaced(e2.Text(), path);
  std::string out;
  for (int i = 0; i < sheet.RowCount(); ++i) {
    xlsx::RowView row = sheet.Row(i);
    for (int c = 0; c < row.Size(); ++c) {
      xlsx::CellView cell = row.Cell(c);
      auto [n, nerr] = cell.Number();
      out += std::to_string(i) + "," + std::to_string(c) + " type " + std::to_string(static_cast<int>(cell.Type())) +
             " raw [" + std::string(cell.Raw()) + "] text [" + cell.Text() + "] number " +
             (nerr ? std::string("-") : std::to_string(n)) + " formula [" + std::string(cell.Formula()) + "]\n";
    }
  }
  return out;
}

// The row with a comment put before its end tag: the same row to the parser.
std::string Commented(std::string rows) {
  std::string out;
  size_t at = 0, end;
  while ((end = rows.find("</row>", at)) != std::string::npos) {
    out += rows.substr(at, end - at) + "<!-- parsed -->" + "</row>";
    at = end + 6;
  }
  return out + rows.substr(at);
}

std::string ReadBoth(const std::string& rows, std::string* parsed, const xlsx::ReadLimits& limits = xlsx::ReadLimits()) {
  xlsx_test::TempDir dir;
  xlsx_test::WriteZip(dir.File("scan.xlsx"), xlsx_test::MinimalWorkbook(kScanSheetHead + rows + kScanSheetTail, kStrings));
  xlsx_test::WriteZip(dir.File("parse.xlsx"),
                      xlsx_test::MinimalWorkbook(kScanSheetHead + Commented(rows) + kScanSheetTail, kStrings));
  *parsed = Picture(dir.File("parse.xlsx"), limits);
  return Picture(dir.File("scan.xlsx"), limits);
}

TEST(RowScan, PlainRowsReadAsTheParserReadsThem) {
  const std::vector<std::string> cases = {
      // numbers, shared strings, inline strings, booleans, errors, formula texts
      R"(<row r="1"><c r="A1" s="0"><v>2.25</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="inlineStr"><is><t>Country 7</t></is></c></row>)",
      R"(<row r="1"><c r="A1" t="b"><v>1</v></c><c r="B1" t="b"><v>0</v></c><c r="C1" t="e"><v>#DIV/0!</v></c><c r="D1" t="str"><v>a_x000D_b</v></c></row>)",
      // no references: each cell the column after the one before; skipped columns; empty cells
      R"(<row><c><v>1</v></c><c/><c r="E1"><v>5</v></c><c><v>6</v></c><c r="H1"></c></row>)",
      // blanks between elements, single quotes, values with blanks, an empty value, other attributes
      "<row r='2' spans=\"1:3\">\n  <c r='A2' s='0'>\n<v> 12 </v>\n</c>\t<c r=\"B2\"><v></v></c><c r=\"C2\"><v>  </v></c></row>",
      // a value that is not a number, a date-typed cell, an inline string in rich runs (parser only)
      R"(<row r="3"><c r="A3"><v>12abc</v></c><c r="B3" t="d"><v>2019-03-05T14:03:09</v></c><c r="C3" t="inlineStr"><is><r><t>a</t></r><r><t>b</t></r></is></c></row>)",
      // rows out of order, a bad reference, a shared string that does not exist: the same errors
      R"(<row r="2"><c r="A2"><v>1</v></c></row><row r="1"><c r="A1"><v>1</v></c></row>)",
      R"(<row r="1"><c r="1A"><v>1</v></c></row>)",
      R"(<row r="1"><c r="A1" t="s"><v>7</v></c></row>)",
      // a self-closed row, rows left out, a greater-than sign inside an attribute value
      R"(<row r="1"/><row r="4" x="a>b"><c r="B4"><v>4</v></c></row>)",
      // entities and formulas go to the parser but read the same
      R"(<row r="1"><c r="A1" t="str"><f>1+1</f><v>2</v></c><c r="B1" t="inlineStr"><is><t>a &amp; b</t></is></c></row>)",
  };
  for (const std::string& rows : cases) {
    std::string parsed;
    std::string scanned = ReadBoth(rows, &parsed);
    EXPECT_EQ(scanned, parsed) << rows;
    EXPECT_FALSE(scanned.empty()) << rows;
  }
}

TEST(RowScan, ErrorsOfPlainRowsNameTheirCell) {
  std::string parsed;
  std::string scanned = ReadBoth(R"(<row r="1"><c r="A1" t="s"><v>7</v></c></row>)", &parsed);
  EXPECT_NE(scanned.find("shared string 7 does not exist"), std::string::npos) << scanned;
  scanned = ReadBoth(R"(<row r="2"><c><v>1</v></c></row><row r="2"><c><v>1</v></c></row>)", &parsed);
  EXPECT_NE(scanned.find("row 2 is out of order"), std::string::npos) << scanned;
}

// Plain shared strings are read by a scan too: every item reads as the parser reads it, the
// stream's pieces and the table's limits included.
TEST(RowScan, SharedStringsReadAsTheParserReadsThem) {
  const std::vector<std::string> items = {
      "<si><t>plain</t></si>", "<si><t xml:space=\"preserve\">  kept blanks  </t></si>", "<si>\n  <t>blanks between</t>\n</si>",
      "<si><t></t></si>", "<si><t/></si>", "<si><t>a &amp; b</t></si>", "<si><t>esc_x0041__x00</t></si>",
      "<si><r><t>rich </t></r><r><rPr><b/></rPr><t>runs</t></r></si>", "<si><t>x</t><rPh><t>phonetic</t></rPh></si>",
      "<si><t>1 &gt; 0 > -1</t></si>", "<si><t>élan \xe2\x82\xac</t></si>"};
  std::string plain, commented, row = "<row r=\"1\">";
  for (int k = 0; k < 3000; ++k) {
    const std::string& item = items[static_cast<size_t>(k) % items.size()];
    std::string numbered = k < static_cast<int>(items.size()) ? item : "<si><t>item " + std::to_string(k) + "</t></si>";
    plain += numbered;
    commented += "<si><!-- parsed -->" + numbered.substr(4);
  }
  for (int k = 0; k < 3000; ++k) {
    if (k < static_cast<int>(items.size()) || k % 7 == 0) row += "<c t=\"s\"><v>" + std::to_string(k) + "</v></c>";
  }
  row += "</row>";
  const std::string head = "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
  xlsx_test::TempDir dir;
  xlsx_test::WriteZip(dir.File("scan.xlsx"), xlsx_test::MinimalWorkbook(kScanSheetHead + row + kScanSheetTail, head + plain + "</sst>"));
  xlsx_test::WriteZip(dir.File("parse.xlsx"),
                      xlsx_test::MinimalWorkbook(kScanSheetHead + row + kScanSheetTail, head + commented + "</sst>"));
  std::string scanned = Picture(dir.File("scan.xlsx")), parsed = Picture(dir.File("parse.xlsx"));
  EXPECT_EQ(scanned, parsed);
  EXPECT_NE(scanned.find("raw [escA_x00]"), std::string::npos) << scanned.substr(0, 900);
  EXPECT_NE(scanned.find("raw [item 2996]"), std::string::npos);
  xlsx::ReadLimits limits;
  limits.max_shared_strings = 2000;
  EXPECT_EQ(Picture(dir.File("scan.xlsx"), limits), Picture(dir.File("parse.xlsx"), limits));
  EXPECT_NE(Picture(dir.File("scan.xlsx"), limits).find("more than 2000 shared strings"), std::string::npos);
  limits = xlsx::ReadLimits();
  limits.max_shared_string_bytes = 5000;
  EXPECT_EQ(Picture(dir.File("scan.xlsx"), limits), Picture(dir.File("parse.xlsx"), limits));
  EXPECT_NE(Picture(dir.File("scan.xlsx"), limits).find("exceed 5000 bytes"), std::string::npos);
}

// The scan reads rows straight from the inflated stream, which arrives in pieces: rows cut at every
// place by the pieces' ends read as the parser reads them, and the limit on one element's size holds
// for scanned rows too.
TEST(RowScan, RowsAcrossTheStreamsPiecesReadAlike) {
  std::string rows;
  for (int r = 1; r <= 4000; ++r) {
    std::string row = "<row r=\"" + std::to_string(r) + "\" spans=\"1:9\">";
    for (int c = 0; c < 1 + r % 9; ++c) {
      std::string ref = std::string(1, static_cast<char>('A' + c)) + std::to_string(r);
      switch ((r + c) % 4) {
        case 0: row += "<c r=\"" + ref + "\" s=\"0\"><v>" + std::to_string(r * 1.5 + c) + "</v></c>"; break;
        case 1: row += "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(r % 2) + "</v></c>"; break;
        case 2: row += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>text " + std::to_string(r) + "_x0041_</t></is></c>"; break;
        case 3: row += "<c r=\"" + ref + "\"/>"; break;
      }
    }
    rows += row + "</row>";
  }
  ASSERT_GT(rows.size(), 3u * 64 * 1024);
  std::string parsed;
  std::string scanned = ReadBoth(rows, &parsed);
  EXPECT_EQ(scanned, parsed);
  EXPECT_NE(scanned.find("3999,2 type 2 raw [text 4000A]"), std::string::npos);

  xlsx::ReadLimits limits;
  limits.max_element_bytes = 2000;
  std::string wide = "<row r=\"1\">";
  for (int c = 0; c < 100; ++c) wide += "<c><v>" + std::to_string(c) + "</v></c>";
  wide += "</row>";
  ASSERT_GT(wide.size(), 1000u);
  scanned = ReadBoth(wide + wide.substr(0, 6) + "2" + wide.substr(7) + "<row r=\"3\">" + wide.substr(9, 200) + "</row>", &parsed, limits);
  EXPECT_EQ(scanned, parsed);
  EXPECT_EQ(scanned.find("larger"), std::string::npos) << scanned;
  limits.max_element_bytes = 1000;
  scanned = ReadBoth(wide, &parsed, limits);
  EXPECT_EQ(scanned, parsed);
  EXPECT_NE(scanned.find("larger than 1000 bytes"), std::string::npos) << scanned;
}

}  // namespace
