// Uploaded workbooks are untrusted: bombs, oversized tables and malformed containers are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "xlsx/reader.h"
#include "xlsx/test_files.h"

namespace {

// The head and tail are kept apart so that a test can leave the tail off and get a sheet cut short
// inside an open row.
const char* kSheetHead =
    "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
const char* kSheetTail = "</sheetData></worksheet>";

// The rows go in as raw markup, unescaped, so a test can also pass padding or leave out
// references; whatever it passes ends up inside sheetData.
std::string Sheet(const std::string& rows) { return std::string(kSheetHead) + rows + kSheetTail; }

// The table declares no count of its own, so a limit on the number of strings can be met only by
// counting the entries. The text is not escaped and must be valid XML content.
std::string SharedStrings(int n, const std::string& text) {
  std::string x = "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
  for (int i = 0; i < n; ++i) x += "<si><t>" + text + "</t></si>";
  return x + "</sst>";
}

// Opens the file and its first sheet; the first error met.
toolkit::Error OpenFirstSheet(const std::string& path, const xlsx::ReadLimits& limits = xlsx::ReadLimits()) {
  // A workbook may open well and still hold a bad sheet, so both stages are tried and the error of
  // the earlier one wins. The sheet itself is dropped; only its error is handed back.
  auto [r, err] = xlsx::Reader::Open(path, limits);
  if (err) return err;
  return r.Sheet(0).second;
}

// The ASSERT leaves this helper alone, not the calling test, so the refusals after a failed one
// are still checked. Matching a fragment ties the test to the cause of the refusal and not to the
// full wording.
void ExpectRefused(const toolkit::Error& err, const std::string& fragment) {
  ASSERT_TRUE(err) << "expected a refusal mentioning \"" << fragment << "\"";
  EXPECT_NE(err.Text().find(fragment), std::string::npos) << err.Text();
}

TEST(HostileFiles, ZipBombIsRefusedWhileInflating) {
  xlsx_test::TempDir dir;
  // 24 MiB of blanks inside the sheet compress to a few KiB.
  std::string padding(24u << 20, ' ');
  // The blanks follow a complete row but still lie before the end of sheetData, so a reader has to
  // inflate them all to reach the end of the sheet.
  auto entries = xlsx_test::MinimalWorkbook(Sheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>" + padding));
  xlsx_test::WriteZip(dir.File("bomb.xlsx"), entries);
  xlsx::ReadLimits limits;
  limits.max_part_bytes = 4u << 20;
  ExpectRefused(OpenFirstSheet(dir.File("bomb.xlsx"), limits), "zip bomb");

  // Starting again from the defaults takes the part limit of 4 MiB away, so this refusal has to
  // come from the total: 24 MiB of blanks against 8 MiB.
  limits = xlsx::ReadLimits();
  limits.max_total_bytes = 8u << 20;
  ExpectRefused(OpenFirstSheet(dir.File("bomb.xlsx"), limits), "zip bomb");

  // Within the limits the same file reads.
  EXPECT_FALSE(OpenFirstSheet(dir.File("bomb.xlsx")));

  // Declared sizes are not trusted: the sheet claims to expand to 1,000 bytes.
  std::string zip = xlsx_test::ReadFile(dir.File("bomb.xlsx"));
  const std::string name = "xl/worksheets/sheet1.xml";
  // Zip headers store numbers with the low byte first: 1000 is 0x3E8 and becomes E8 03 00 00.
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) zip[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  int patched = 0;
  // The bound leaves room for the longer of the two headers, 46 fixed bytes plus the name, so the
  // comparison at offset 30 stays inside the buffer too.
  for (size_t i = 0; i + 46 + name.size() <= zip.size(); ++i) {
    // A local file header has 30 fixed bytes before the name and keeps the uncompressed size at
    // offset 22. Comparing the name as well keeps the sizes of the other parts as they were.
    if (zip.compare(i, 4, "PK\x03\x04") == 0 && zip.compare(i + 30, name.size(), name) == 0) {
      put32(i + 22, 1000);
      ++patched;
    }
    // The central directory repeats the size for the same entry, here at offset 24 with the name
    // at 46. Both copies must tell the same lie, or the mismatch between them could be what gets
    // the file refused.
    if (zip.compare(i, 4, "PK\x01\x02") == 0 && zip.compare(i + 46, name.size(), name) == 0) {
      put32(i + 24, 1000);
      ++patched;
    }
  }
  // One local header and one directory entry are expected; with any other count the file would not
  // carry the false size in both places.
  ASSERT_EQ(patched, 2);
  {
    FILE* f = std::fopen(dir.File("liar.xlsx").c_str(), "wb");
    std::fwrite(zip.data(), 1, zip.size(), f);
    std::fclose(f);
  }
  limits = xlsx::ReadLimits();
  // The claimed 1,000 bytes fit under 4 MiB and the real 24 MiB do not, so a check of the declared
  // size alone would let this file through.
  limits.max_part_bytes = 4u << 20;
  toolkit::Error lied = OpenFirstSheet(dir.File("liar.xlsx"), limits);
  ExpectRefused(lied, "sheet1.xml");
  ExpectRefused(lied, "zip bomb");
}

TEST(HostileFiles, OversizedSharedStringsAreRefused) {
  xlsx_test::TempDir dir;
  // The cell points at string 0, which exists, so the refusals below concern the size of the table
  // and not a bad index.
  auto entries = xlsx_test::MinimalWorkbook(Sheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"),
                                            SharedStrings(2000, "some text"));
  xlsx_test::WriteZip(dir.File("sst.xlsx"), entries);
  xlsx::ReadLimits limits;
  limits.max_shared_strings = 1000;
  ExpectRefused(OpenFirstSheet(dir.File("sst.xlsx"), limits), "more than 1000 shared strings");
  limits = xlsx::ReadLimits();
  // The 2000 strings of 9 bytes make 18000 bytes, over this limit, while their number is within
  // the default one.
  limits.max_shared_string_bytes = 10000;
  ExpectRefused(OpenFirstSheet(dir.File("sst.xlsx"), limits), "exceed 10000 bytes");
  // One string larger than an element may be.
  limits = xlsx::ReadLimits();
  limits.max_element_bytes = 4096;
  auto big = xlsx_test::MinimalWorkbook(Sheet(""), SharedStrings(1, std::string(10000, 'x')));
  xlsx_test::WriteZip(dir.File("big.xlsx"), big);
  ExpectRefused(OpenFirstSheet(dir.File("big.xlsx"), limits), "larger than 4096 bytes");
  // The same table reads under the default limits, which shows that the lowered limits caused the
  // first two refusals.
  EXPECT_FALSE(OpenFirstSheet(dir.File("sst.xlsx")));
}

TEST(HostileFiles, TooManyRowsAreRefused) {
  xlsx_test::TempDir dir;
  // A row past the format's last row, in a tiny file.
  xlsx_test::WriteZip(dir.File("far.xlsx"),
                      xlsx_test::MinimalWorkbook(Sheet("<row r=\"1048577\"><c r=\"A1048577\"><v>1</v></c></row>")));
  // The sheet holds a single row element, so it is the row's number that has to count against the
  // limit, not the number of elements met.
  ExpectRefused(OpenFirstSheet(dir.File("far.xlsx")), "more than 1048576 rows");

  std::string rows;
  // Each row holds its own number in one cell without a reference, so that cell falls in column A
  // and its value later proves which row was read.
  for (int i = 1; i <= 3000; ++i) rows += "<row r=\"" + std::to_string(i) + "\"><c><v>" + std::to_string(i) + "</v></c></row>";
  xlsx_test::WriteZip(dir.File("rows.xlsx"), xlsx_test::MinimalWorkbook(Sheet(rows)));
  xlsx::ReadLimits limits;
  limits.max_rows = 2000;
  ExpectRefused(OpenFirstSheet(dir.File("rows.xlsx"), limits), "more than 2000 rows");
  limits = xlsx::ReadLimits();
  limits.max_cells = 1000;
  ExpectRefused(OpenFirstSheet(dir.File("rows.xlsx"), limits), "more than 1000 cells");
  // A single cell far to the right makes the row that long.
  xlsx_test::WriteZip(dir.File("wide.xlsx"), xlsx_test::MinimalWorkbook(Sheet("<row r=\"1\"><c r=\"XFD1\"><v>1</v></c></row>")));
  limits = xlsx::ReadLimits();
  // XFD is the 16384th column, so the one stored cell counts as 16384 cells and passes the limit
  // of 10000.
  limits.max_cells = 10000;
  ExpectRefused(OpenFirstSheet(dir.File("wide.xlsx"), limits), "more than 10000 cells");

  auto [r, err] = xlsx::Reader::Open(dir.File("rows.xlsx"));
  ASSERT_FALSE(err);
  auto [s, e] = r.Sheet(0);
  ASSERT_FALSE(e) << e.Text();
  EXPECT_EQ(s.RowCount(), 3000);
  EXPECT_EQ(s.Cell(2999, 0).Text(), "3000");
}

TEST(HostileFiles, MalformedContainersGiveClearErrors) {
  xlsx_test::TempDir dir;
  ExpectRefused(OpenFirstSheet(dir.File("missing.xlsx")), "cannot open");
  ExpectRefused(OpenFirstSheet(dir.Path()), "xlsx:");
  {
    FILE* f = std::fopen(dir.File("text.xlsx").c_str(), "w");
    std::fputs("just some text, not a zip container", f);
    std::fclose(f);
  }
  ExpectRefused(OpenFirstSheet(dir.File("text.xlsx")), "not a workbook");
  xlsx_test::WriteZip(dir.File("plain.zip"), {{"readme.txt", "hello"}});
  ExpectRefused(OpenFirstSheet(dir.File("plain.zip")), "not a workbook");

  // Entity expansion is never attempted: a document type declaration is refused.
  std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">]>" + Sheet("<row r=\"1\"><c><v>1</v></c></row>");
  xlsx_test::WriteZip(dir.File("laughs.xlsx"), xlsx_test::MinimalWorkbook(laughs));
  ExpectRefused(OpenFirstSheet(dir.File("laughs.xlsx")), "document type");

  xlsx_test::WriteZip(dir.File("order.xlsx"),
                      xlsx_test::MinimalWorkbook(Sheet("<row r=\"5\"><c><v>1</v></c></row><row r=\"2\"><c><v>2</v></c></row>")));
  ExpectRefused(OpenFirstSheet(dir.File("order.xlsx")), "out of order");
  xlsx_test::WriteZip(dir.File("sst-index.xlsx"),
                      xlsx_test::MinimalWorkbook(Sheet("<row r=\"1\"><c t=\"s\"><v>7</v></c></row>"), SharedStrings(1, "a")));
  ExpectRefused(OpenFirstSheet(dir.File("sst-index.xlsx")), "shared string 7 does not exist");
  xlsx_test::WriteZip(dir.File("cut.xlsx"), xlsx_test::MinimalWorkbook(std::string(kSheetHead) + "<row r=\"1\"><c><v>1</v>"));
  ExpectRefused(OpenFirstSheet(dir.File("cut.xlsx")), "ends inside");

  // A failed sheet keeps failing the same way; the workbook itself stays usable.
  auto [r, err] = xlsx::Reader::Open(dir.File("order.xlsx"));
  // Opening succeeds although the rows are out of order: the sheet's markup is judged when the
  // sheet is asked for.
  ASSERT_FALSE(err);
  toolkit::Error first = r.Sheet(0).second;
  EXPECT_EQ(r.Sheet(0).second, first);
  EXPECT_TRUE(r.Sheet(1).second);
  EXPECT_TRUE(r.Sheet("Nope").second);
}

TEST(HostileFiles, OddButValidMarkupReads) {
  xlsx_test::TempDir dir;
  // Prefixed names, rows and cells without references, comments, CDATA and inline rich text.
  std::string sheet =
      "<?xml version=\"1.0\"?><x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<x:sheetData><!-- <row r=\"9\"> --><x:row><x:c><x:v>1.50</x:v></x:c><x:c t=\"inlineStr\"><x:is><x:r><x:t>rich</x:t></x:r>"
      "<x:r><x:t xml:space=\"preserve\"> text</x:t></x:r><x:rPh><x:t>phonetic</x:t></x:rPh></x:is></x:c>"
      "<x:c t=\"str\"><x:f>A1&amp;\"x\"</x:f><x:v><![CDATA[1.5x]]></x:v></x:c><x:c t=\"e\"><x:v>#DIV/0!</x:v></x:c>"
      "<x:c t=\"b\"><x:v>0</x:v></x:c></x:row><x:row><x:c t=\"s\"><x:v>0</x:v></x:c><x:c r=\"D2\" t=\"d\"><x:v>2019-03-01T18:00:00</x:v></x:c></x:row>"
      "</x:sheetData><x:mergeCells count=\"1\"><x:mergeCell ref=\"B2:C3\"/></x:mergeCells></x:worksheet>";
  xlsx_test::WriteZip(dir.File("odd.xlsx"), xlsx_test::MinimalWorkbook(sheet, SharedStrings(1, "tab_x0009_here")));
  auto [r, err] = xlsx::Reader::Open(dir.File("odd.xlsx"));
  ASSERT_FALSE(err) << err.Text();
  auto [s, e] = r.Sheet("Data");
  ASSERT_FALSE(e) << e.Text();
  // The row inside the comment does not count, and rows without a number follow one another from
  // the first.
  EXPECT_EQ(s.RowCount(), 2);
  EXPECT_EQ(s.Row(0).Size(), 5);
  // Raw gives the stored characters, while Text shows the number as General does, without the
  // trailing zero.
  EXPECT_EQ(s.Cell("A1").Raw(), "1.50");
  EXPECT_EQ(s.Cell("A1").Text(), "1.5");
  // The two runs are joined with the preserved space between them, and the phonetic run is left
  // out.
  EXPECT_EQ(s.Cell("B1").Text(), "rich text");
  EXPECT_EQ(s.Cell("C1").Text(), "1.5x");
  EXPECT_EQ(s.Cell("C1").Formula(), "A1&\"x\"");
  EXPECT_EQ(s.Cell("D1").Type(), xlsx::CellType::Error);
  EXPECT_EQ(s.Cell("D1").Text(), "#DIV/0!");
  EXPECT_EQ(s.Cell("E1").Text(), "FALSE");
  // The stored _x0009_ is the format's escape for character 9, so a tab comes back.
  EXPECT_EQ(s.Cell("A2").Text(), "tab\there");
  EXPECT_TRUE(s.Cell("D2").Date().first.Equal(toolkit::Time::Date(2019, 3, 1, 18)));
  // Asking a text cell for a number gives an error and NaN together, so a caller that ignores the
  // error does not get a plausible 0.
  EXPECT_TRUE(s.Cell("A2").Number().second);
  EXPECT_TRUE(std::isnan(s.Cell("A2").Number().first));
  ASSERT_EQ(s.Merges().size(), 1u);
  EXPECT_EQ(xlsx::RangeName(s.Merges()[0]), "B2:C3");
}

}  // namespace
