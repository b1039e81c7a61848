// An independent reader agrees: openpyxl (Debian's python3-openpyxl) reads the layer's workbooks, and
// the layer reads workbooks that openpyxl wrote.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "xlsx/reader.h"
#include "xlsx/test_files.h"
#include "xlsx/workbook.h"

// libxlsxwriter 1.1.4 never frees its copy of a validation list's source formula.
// (Its frames carry no frame pointers, so the leak is known by the copying function alone.)
extern "C" const char* __lsan_default_suppressions() { return "leak:lxw_strdup\n"; }

namespace {

// Debian's interpreter carries the Debian packages; another python may come first on PATH.
std::string Python() { return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

// Runs a script with arguments; its standard output, or a failure with what it printed.
::testing::AssertionResult RunPython(const xlsx_test::TempDir& dir, const std::string& script,
                                     const std::string& args, std::string* out) {
  // Each call writes the script under the same name, so a second run in one folder replaces the
  // first script.
  const std::string file = dir.File("script.py");
  // The stream is a temporary and closes at the end of this statement, so the whole script is on
  // disk before python starts.
  std::ofstream(file) << script;
  // Standard error joins the output so that a python traceback reaches the failure message. The
  // shell splits the arguments at blanks, so paths passed here must hold none.
  std::string cmd = Python() + " " + file + " " + args + " 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return ::testing::AssertionFailure() << "cannot run " << cmd;
  char buf[4096];
  out->clear();
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out->append(buf, n);
  // The output has been read to its end by now; closing earlier could cut the script off while it
  // still prints. The status is non-zero when python exits with an error, such as a failed import
  // or an uncaught exception.
  int status = ::pclose(p);
  if (status != 0) {
    return ::testing::AssertionFailure() << cmd << " failed (is python3-openpyxl installed?):\n" << *out;
  }
  return ::testing::AssertionSuccess();
}

// A set forgets order and repeats, so callers can ask only whether a whole line was printed, not
// where or how often.
std::set<std::string> Lines(const std::string& text) {
  std::set<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.insert(line);
  return out;
}

// Each fact is printed on one line under a label, which is why the newline in the comment text is
// written as a backslash and n. The type name is printed beside the value to tell 42 the number
// from "42" the text. A missing sheet or comment raises an exception and so fails the run.
const char* kReadScript = R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
print("sheets|" + ",".join(wb.sheetnames))
ws = wb["Report"]
for ref in ["A1", "B1", "C1", "D1", "E1", "A2", "B2"]:
    c = ws[ref]
    v = c.value
    print("%s|%s|%s|%s" % (ref, type(v).__name__, v, c.number_format))
a1 = ws["A1"]
print("A1 font|%s|%s|%s|%s" % (a1.font.name, a1.font.sz, a1.font.b, a1.font.color.rgb))
print("A1 fill|%s|%s" % (a1.fill.fill_type, a1.fill.fgColor.rgb))
print("A1 border|%s|%s|%s|%s" % (a1.border.left.style, a1.border.right.style, a1.border.top.style, a1.border.bottom.style))
print("A1 align|%s|%s|%s" % (a1.alignment.horizontal, a1.alignment.vertical, a1.alignment.wrap_text))
print("merged|" + ",".join(sorted(str(r) for r in ws.merged_cells.ranges)))
print("width B|%d" % round(ws.column_dimensions["B"].width))
print("freeze|%s" % ws.freeze_panes)
print("grid|%s" % ws.sheet_view.showGridLines)
for dv in ws.data_validations.dataValidation:
    print("validation|%s|%s|%s" % (dv.type, dv.formula1, dv.sqref))
c = ws["A1"].comment
print("comment|%s|%s" % (c.text.replace("\n", "\\n"), c.author))
print("second|%s" % wb["Second"]["A1"].value)
)PY";

TEST(Openpyxl, ReadsTheLayersWorkbooks) {
  xlsx_test::TempDir dir;
  xlsx::Workbook book;
  auto [ws, err] = book.AddSheet("Report");
  ASSERT_FALSE(err);
  auto [second, err2] = book.AddSheet("Second");
  ASSERT_FALSE(err2);
  xlsx::Style title;
  title.font.name = "Calibri";
  title.font.size = 12;
  title.font.bold = true;
  title.font.color = xlsx::Color::RGB(0x000000);
  title.fill.pattern = xlsx::FillPattern::Solid;
  title.fill.fg = xlsx::Color::RGB(0xA5C5F7);
  title.Borders(xlsx::BorderStyle::Thin);
  title.horizontal = xlsx::HAlign::Left;
  title.vertical = xlsx::VAlign::Center;
  title.wrap = true;
  xlsx::Style money, pct, date;
  money.number_format = "#,##0.00";
  pct.number_format = "0.0%";
  date.number_format = "dd/mm/yyyy";
  ASSERT_FALSE(ws->Set(0, 0, "BUSINESS NAME", book.AddStyle(title)));
  ASSERT_FALSE(ws->Set(0, 1, 1234.5678, book.AddStyle(money)));
  ASSERT_FALSE(ws->Set(0, 2, 0.125, book.AddStyle(pct)));
  // The style is put on the empty cell first and SetDate is given none, so the expected dd/mm/yyyy
  // on D1 also shows that writing a value keeps the style already there.
  ASSERT_FALSE(ws->SetStyle(0, 3, book.AddStyle(date)));
  ASSERT_FALSE(ws->SetDate(0, 3, toolkit::Time::Date(2019, 3, 1)));
  ASSERT_FALSE(ws->SetBool(0, 4, true));
  ASSERT_FALSE(ws->SetText(1, 0, "BUSINESS NAME"));
  ASSERT_FALSE(ws->SetNumber(1, 1, 42));
  // The arguments are first row, first column, last row, last column, all zero-based: this range
  // is A3:C3 and the next one E2:E4.
  ASSERT_FALSE(ws->Merge(xlsx::Range::Make(2, 0, 2, 2)));
  ASSERT_FALSE(ws->Merge(xlsx::Range::Make(1, 4, 3, 4)));
  // A width of 25 characters is stored with the cell's padding added, about (25 * 7 + 5) / 7 =
  // 25.71 for digits 7 pixels wide, so the script's rounding prints 26.
  ASSERT_FALSE(ws->SetColumnWidth(1, 1, 25));
  // One row and no columns are frozen; openpyxl names the first cell that still scrolls, A2.
  ws->FreezePanes(1, 0);
  ws->HideGridLines();
  // A list given as values is stored in the file as one quoted, comma-joined string, so openpyxl
  // shows the quotes; the list taken from cells below comes back as a bare reference.
  ASSERT_FALSE(ws->AddValidationList(xlsx::Range::Make(1, 6, 9, 6), {"red", "amber", "green"}));
  ASSERT_FALSE(ws->AddValidationSource(xlsx::Range::Make(1, 7, 9, 7), "Second!$A$1:$A$3"));
  ASSERT_FALSE(ws->AddComment(0, 0, "Launch\nRegion : ASA", "Milestone"));
  ASSERT_FALSE(second->SetText(0, 0, "x"));
  ASSERT_FALSE(book.Save(dir.File("ours.xlsx")));

  std::string out;
  // Nothing below means anything without the script's output, so a failed run ends the test here.
  ASSERT_TRUE(RunPython(dir, kReadScript, dir.File("ours.xlsx"), &out));
  std::set<std::string> got = Lines(out);
  for (const char* want : {
           "sheets|Report,Second",
           "A1|str|BUSINESS NAME|General",
           "B1|float|1234.5678|#,##0.00",
           "C1|float|0.125|0.0%",
           "D1|datetime|2019-03-01 00:00:00|dd/mm/yyyy",
           "E1|bool|True|General",
           "A2|str|BUSINESS NAME|General",
           "B2|int|42|General",
           "A1 font|Calibri|12.0|True|FF000000",
           "A1 fill|solid|FFA5C5F7",
           "A1 border|thin|thin|thin|thin",
           "A1 align|left|center|True",
           "merged|A3:C3,E2:E4",
           "width B|26",
           "freeze|A2",
           "grid|False",
           "validation|list|\"red,amber,green\"|G2:G10",
           "validation|list|Second!$A$1:$A$3|H2:H10",
           "comment|Launch\\nRegion : ASA|Milestone",
           "second|x",
       }) {
    // Each missing line is reported along with everything openpyxl printed, so one run shows all
    // differences. Lines that are printed but not expected do not fail the test.
    EXPECT_TRUE(got.count(want)) << "missing: " << want << "\nopenpyxl printed:\n" << out;
  }
}

// The cells cover the ways a value and its format can part: A2 gets no format from the script and
// so keeps the one openpyxl gives dates, while the cells given a format must show it without
// losing the stored value. The text "shared" appears twice to have two cells use the same string,
// and rows 3 and 5 stay empty.
const char* kWriteScript = R"PY(
import sys, datetime, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Uploaded"
ws["A1"] = "Upload Type"
ws["B1"] = "shared"
ws["A2"] = datetime.datetime(2018, 3, 1)
ws["B2"] = datetime.datetime(2019, 12, 31, 18, 30)
ws["B2"].number_format = "mmm yyyy"
ws["C2"] = 0.125
ws["C2"].number_format = "0.0%"
ws["D2"] = 1234.5678
ws["D2"].number_format = "#,##0.00"
ws["E2"] = 42
ws["F2"] = "shared"
ws["G2"] = True
ws["A4"] = datetime.date(2018, 12, 5)
ws["A4"].number_format = "mm-dd-yy"
ws["B4"] = 0.5
ws["B4"].number_format = "h:mm AM/PM"
ws["C4"] = -1234.5
ws["C4"].number_format = "#,##0 ;(#,##0)"
ws.merge_cells("A6:C7")
ws2 = wb.create_sheet("Second")
ws2["A1"] = "x"
wb.save(sys.argv[1])
)PY";

TEST(Openpyxl, WorkbooksItWroteRead) {
  xlsx_test::TempDir dir;
  std::string out;
  ASSERT_TRUE(RunPython(dir, kWriteScript, dir.File("theirs.xlsx"), &out));
  auto [r, err] = xlsx::Reader::Open(dir.File("theirs.xlsx"));
  ASSERT_FALSE(err) << err.Text();
  // The sheet count is checked with ASSERT because the names and cells below are fetched by index.
  ASSERT_EQ(r.SheetCount(), 2);
  EXPECT_EQ(r.SheetName(0), "Uploaded");
  EXPECT_EQ(r.SheetName(1), "Second");
  auto [s, e] = r.Sheet(0);
  ASSERT_FALSE(e) << e.Text();
  EXPECT_EQ(s.Cell("A1").Text(), "Upload Type");
  EXPECT_EQ(s.Cell("B1").Text(), "shared");
  EXPECT_EQ(s.Cell("F2").Text(), "shared");
  EXPECT_TRUE(s.Cell("A2").IsDate());
  EXPECT_EQ(s.Cell("A2").Text(), "2018-03-01 0:00:00");  // openpyxl's "yyyy-mm-dd h:mm:ss"
  EXPECT_TRUE(s.Cell("A2").Date().first.Equal(toolkit::Time::Date(2018, 3, 1)));
  // The format shows only month and year; the next check proves that the day and the time 18:30
  // are still in the value.
  EXPECT_EQ(s.Cell("B2").Text(), "Dec 2019");
  EXPECT_TRUE(s.Cell("B2").Date().first.Equal(toolkit::Time::Date(2019, 12, 31, 18, 30)));
  EXPECT_EQ(s.Cell("C2").Text(), "12.5%");
  EXPECT_EQ(s.Cell("C2").Raw(), "0.125");
  // Text rounds to the two decimals of the format, while Raw keeps all four that were stored.
  EXPECT_EQ(s.Cell("D2").Text(), "1,234.57");
  EXPECT_EQ(s.Cell("D2").Raw(), "1234.5678");
  EXPECT_EQ(s.Cell("E2").Text(), "42");
  EXPECT_EQ(s.Cell("G2").Text(), "TRUE");
  EXPECT_EQ(s.Cell("A4").Text(), "12-05-18");
  // A serial of 0.5 is half a day with no date part, so it shows as noon.
  EXPECT_EQ(s.Cell("B4").Text(), "12:00 PM");
  // The negative section supplies the brackets in place of a minus sign, and 1234.5 rounds away
  // from zero to 1,235.
  EXPECT_EQ(s.Cell("C4").Text(), "(1,235)");
  // Index 1 is the sheet's second row, filled from A2 to G2.
  EXPECT_EQ(s.Row(1).Size(), 7);
  ASSERT_EQ(s.Merges().size(), 1u);
  EXPECT_EQ(xlsx::RangeName(s.Merges()[0]), "A6:C7");
  EXPECT_EQ(r.Sheet("Second").first.Cell("A1").Text(), "x");
}

}  // namespace
