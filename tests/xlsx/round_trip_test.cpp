// Workbooks written by the layer read back with the same values, types, texts, merges and styles.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <zip.h>

#include <cstdio>

#include "xlsx/reader.h"
#include "xlsx/test_files.h"
#include "xlsx/workbook.h"

namespace {

using xlsx::CellType;
using xlsx::Color;
using xlsx::Range;
using xlsx::Style;

// Hidden files and subfolders count too; only the two entries every directory lists for itself are
// passed over. A folder that can't be opened gives -1, so a comparison with an expected count
// fails instead of passing as an empty folder.
int CountEntries(const std::string& dir) {
  int n = 0;
  DIR* d = opendir(dir.c_str());
  if (!d) return -1;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") ++n;
  }
  closedir(d);
  return n;
}

// A failed open is recorded with EXPECT, which does not stop the test: the reader is returned
// either way, and the caller's own checks on it then run.
xlsx::Reader OpenOrDie(const std::string& path) {
  auto [r, err] = xlsx::Reader::Open(path);
  EXPECT_FALSE(err) << err.Text();
  // A structured binding is not moved implicitly on return, so without std::move this would ask
  // for a copy of the reader.
  return std::move(r);
}

// Names every font property the comparison after reading depends on, so the cell's format must
// equal this style as it stands, with nothing filled in from the workbook's default font.
Style TitleStyle() {
  Style s;
  s.font.name = "Calibri";
  s.font.size = 12;
  s.font.bold = true;
  s.font.color = Color::RGB(0x000000);
  s.fill.pattern = xlsx::FillPattern::Solid;
  s.fill.fg = Color::RGB(0xA5C5F7);
  s.fill.bg = Color::RGB(0xA5C5F7);
  s.Borders(xlsx::BorderStyle::Thin);
  s.wrap = true;
  return s;
}

TEST(RoundTrip, ValuesTypesTextsStylesAndMerges) {
  xlsx_test::TempDir dir;
  xlsx::Workbook book;
  auto [sheet, err] = book.AddSheet("Report");
  // An Error tests true when something went wrong, so ASSERT_FALSE on a call's result is the
  // success check throughout these tests.
  ASSERT_FALSE(err) << err.Text();
  auto [lists, err2] = book.AddSheet("Lists");
  ASSERT_FALSE(err2);

  Style title = TitleStyle();
  // Sets no font at all, which leaves name and size to the workbook's default when the cell is
  // read back.
  Style money;
  money.number_format = "#,##0.00";
  money.horizontal = xlsx::HAlign::Right;
  money.vertical = xlsx::VAlign::Top;
  money.left = {xlsx::BorderStyle::Medium, Color::RGB(0xCCCCCC)};
  // A border with a style but a default-constructed color must also come back equal.
  money.bottom = {xlsx::BorderStyle::Dashed, Color{}};
  Style percent;
  percent.number_format = "#0.0%";
  percent.font.italic = true;
  percent.font.name = "Verdana";
  Style date;
  date.number_format = "dd/mm/yyyy";
  Style grey;
  grey.fill.pattern = xlsx::FillPattern::Solid;
  grey.fill.fg = Color::RGB(0xD1CFCF);
  Style striped;
  striped.fill.pattern = xlsx::FillPattern::LightGrid;
  striped.fill.fg = Color::RGB(0x112233);
  striped.fill.bg = Color::RGB(0x445566);
  xlsx::StyleId t = book.AddStyle(title), m = book.AddStyle(money), p = book.AddStyle(percent),
                d = book.AddStyle(date), g = book.AddStyle(grey), st = book.AddStyle(striped);
  EXPECT_EQ(book.AddStyle(title), t) << "equal styles share an id";

  ASSERT_FALSE(sheet->Set(0, 0, "BUSINESS NAME", t));
  // Blanks at both ends have to survive the trip; they are compared through Raw below.
  ASSERT_FALSE(sheet->Set(0, 1, "  padded text  ", t));
  // Holds the characters XML must escape, plus a letter outside ASCII.
  ASSERT_FALSE(sheet->Set(1, 0, "Retail, \"quoted\" & <tagged> élan", xlsx::kDefaultStyle));
  ASSERT_FALSE(sheet->Set(1, 1, 1234.5678, m));
  ASSERT_FALSE(sheet->Set(1, 2, 0.455, p));
  // The style goes on the still empty cell first; SetDate must then keep it, as the dd/mm/yyyy
  // checks on D2 show.
  ASSERT_FALSE(sheet->SetStyle(1, 3, d));
  ASSERT_FALSE(sheet->SetDate(1, 3, toolkit::Time::Date(2018, 3, 1)));
  ASSERT_FALSE(sheet->SetBool(1, 4, true));
  // The formula is given with a leading equals sign and reads back without it, as "B2*2". The
  // result is supplied by the caller: 1234.5678 * 2 = 2469.1356.
  ASSERT_FALSE(sheet->SetFormula(1, 5, "=B2*2", 2469.1356));
  // Too large for 32 bits, and expected back with all twelve digits rather than in exponent form.
  ASSERT_FALSE(sheet->SetNumber(1, 6, 130895111188));
  ASSERT_FALSE(sheet->SetText(1, 7, "line one\nline two"));
  // Range takes first row, first column, last row, last column, counted from zero and inclusive:
  // (2, 0, 3, 2) is A3:C4, so A3 and C4 below are its opposite corners.
  ASSERT_FALSE(sheet->SetStyle(Range::Make(2, 0, 3, 2), g));
  ASSERT_FALSE(sheet->SetStyle(2, 5, st));
  ASSERT_FALSE(sheet->Merge(Range::Make(0, 2, 0, 4)));
  ASSERT_FALSE(sheet->Merge(Range::Make(2, 0, 3, 0)));
  ASSERT_FALSE(sheet->SetColumnWidth(0, 1, 25));
  ASSERT_FALSE(sheet->SetRowHeight(0, 30));
  ASSERT_FALSE(lists->SetText(0, 0, "BUSINESS NAME"));  // the same text on another sheet
  ASSERT_FALSE(lists->SetNumber(4, 1, -0.5));

  const std::string path = dir.File("report.xlsx");
  ASSERT_FALSE(book.Save(path)) << "save";

  xlsx::Reader r = OpenOrDie(path);
  ASSERT_EQ(r.SheetCount(), 2);
  EXPECT_EQ(r.SheetName(0), "Report");
  EXPECT_EQ(r.SheetName(1), "Lists");
  EXPECT_EQ(r.SheetIndex("Lists"), 1);
  // Lookup by name in the reader respects case, unlike the uniqueness check and the removal in
  // Workbook.
  EXPECT_EQ(r.SheetIndex("lists"), -1);
  auto [s, e] = r.Sheet("Report");
  ASSERT_FALSE(e) << e.Text();

  EXPECT_EQ(s.Cell("A1").Type(), CellType::Text);
  EXPECT_EQ(s.Cell("A1").Text(), "BUSINESS NAME");
  EXPECT_EQ(s.Cell("B1").Raw(), "  padded text  ");
  EXPECT_EQ(s.Cell("A2").Text(), "Retail, \"quoted\" & <tagged> élan");
  EXPECT_EQ(s.Cell("B2").Type(), CellType::Number);
  // Raw gives the stored digits while Text applies the number format: 1234.5678 under "#,##0.00"
  // is rounded and grouped to 1,234.57.
  EXPECT_EQ(s.Cell("B2").Raw(), "1234.5678");
  EXPECT_EQ(s.Cell("B2").Text(), "1,234.57");
  EXPECT_EQ(s.Cell("B2").Number().first, 1234.5678);
  // The percent format multiplies by a hundred for display only: 0.455 shows as 45.5%.
  EXPECT_EQ(s.Cell("C2").Text(), "45.5%");
  EXPECT_TRUE(s.Cell("D2").IsDate());
  EXPECT_EQ(s.Cell("D2").Text(), "01/03/2018");
  EXPECT_TRUE(s.Cell("D2").Date().first.Equal(toolkit::Time::Date(2018, 3, 1)));
  EXPECT_EQ(s.Cell("E2").Type(), CellType::Boolean);
  EXPECT_EQ(s.Cell("E2").Text(), "TRUE");
  EXPECT_EQ(s.Cell("F2").Formula(), "B2*2");
  EXPECT_EQ(s.Cell("F2").Number().first, 2469.1356);
  EXPECT_EQ(s.Cell("G2").Text(), "130895111188");
  EXPECT_EQ(s.Cell("H2").Text(), "line one\nline two");

  // Styles, resolved against the workbook's default font.
  Style want_title = title;
  EXPECT_EQ(s.Cell("A1").Format(), want_title);
  Style want_money = money;
  // The style left the font open, so the expected value takes the default, Calibri 11. The percent
  // style names its own font, so only the size is filled in there.
  want_money.font.name = "Calibri";
  want_money.font.size = 11;
  EXPECT_EQ(s.Cell("B2").Format(), want_money);
  Style want_percent = percent;
  want_percent.font.size = 11;
  EXPECT_EQ(s.Cell("C2").Format(), want_percent);
  EXPECT_EQ(s.Cell("D2").NumberFormat(), "dd/mm/yyyy");
  EXPECT_EQ(s.Cell("A3").Format().fill, grey.fill);
  EXPECT_EQ(s.Cell("C4").Format().fill, grey.fill);
  EXPECT_EQ(s.Cell("F3").Format().fill, striped.fill);
  // A style alone does not make a value: the cell is stored with its fill, yet its type stays
  // Empty.
  EXPECT_EQ(s.Cell("A3").Type(), CellType::Empty);

  std::vector<Range> merges = s.Merges();
  ASSERT_EQ(merges.size(), 2u);
  // Merges are expected in the order they were added.
  EXPECT_EQ(merges[0], Range::Make(0, 2, 0, 4));
  EXPECT_EQ(merges[1], Range::Make(2, 0, 3, 0));

  auto [l, e3] = r.Sheet(1);
  ASSERT_FALSE(e3);
  EXPECT_EQ(l.Cell(0, 0).Text(), "BUSINESS NAME");
  EXPECT_EQ(l.Cell(4, 1).Text(), "-0.5");
  // Only rows 0 and 4 hold cells. The count reaches to the last stored row, so it is 5, and the
  // rows between read as rows of size 0.
  EXPECT_EQ(l.RowCount(), 5);
  EXPECT_EQ(l.Row(2).Size(), 0);
}

TEST(RoundTrip, RowsKeepTheirStoredCellCounts) {
  xlsx_test::TempDir dir;
  xlsx::Workbook book;
  auto [sheet, err] = book.AddSheet("Sheet1");
  ASSERT_FALSE(err);
  xlsx::StyleId g = book.AddStyle(Style{}.Borders(xlsx::BorderStyle::Thin));
  for (int c = 0; c < 4; ++c) ASSERT_FALSE(sheet->SetText(0, c, "x"));
  ASSERT_FALSE(sheet->SetText(0, 4, ""));  // an empty text is a stored cell
  ASSERT_FALSE(sheet->SetText(2, 0, "a"));
  ASSERT_FALSE(sheet->SetStyle(2, 9, g));  // a styled empty cell: the row has ten cells
  ASSERT_FALSE(sheet->SetText(3, 1, "b"));
  ASSERT_FALSE(book.Save(dir.File("counts.xlsx")));

  xlsx::Reader r = OpenOrDie(dir.File("counts.xlsx"));
  auto [s, e] = r.Sheet(0);
  ASSERT_FALSE(e);
  // A row's size is its last stored column plus one, not the number of cells written, and the row
  // count works the same way: the last write went to row index 3, so there are 4 rows.
  EXPECT_EQ(s.RowCount(), 4);
  EXPECT_EQ(s.Row(0).Size(), 5);
  EXPECT_EQ(s.Row(0).Cell(4).Text(), "");
  EXPECT_EQ(s.Row(1).Size(), 0);
  EXPECT_EQ(s.Row(2).Size(), 10);
  EXPECT_EQ(s.Row(2).Cell(9).Format().left.style, xlsx::BorderStyle::Thin);
  // Column 5 lies in the gap between the stored columns 0 and 9 and reads as an empty cell.
  EXPECT_EQ(s.Row(2).Cell(5).Type(), CellType::Empty);
  EXPECT_EQ(s.Row(3).Size(), 2);
  EXPECT_TRUE(s.Row(3).Cell(0).Empty());
  // Rows and columns past the stored ones give empty cells, so callers may read beyond the end
  // without checking first.
  EXPECT_TRUE(s.Row(7).Cell(3).Empty());
  EXPECT_EQ(s.Row(0).Cell(20).Raw(), "");
}

TEST(RoundTrip, StylingARangeBeforeOrAfterItsValues) {
  xlsx_test::TempDir dir;
  xlsx::Workbook book;
  auto [sheet, err] = book.AddSheet("Gantt");
  ASSERT_FALSE(err);
  Style bar;
  bar.fill.pattern = xlsx::FillPattern::Solid;
  bar.fill.fg = Color::RGB(0xC0E6CA);
  Style mark;
  mark.font.color = Color::RGB(0x1565C0);
  xlsx::StyleId b = book.AddStyle(bar), mk = book.AddStyle(mark);
  // Covers A1:J2, all of it still without values; the texts written later must not clear the fill.
  ASSERT_FALSE(sheet->SetStyle(Range::Make(0, 0, 1, 9), b));  // before the values
  ASSERT_FALSE(sheet->SetText(0, 3, "◆"));
  ASSERT_FALSE(sheet->SetText(1, 12, "late"));
  // Column 12 down to 8 is the same range as I2:M2. Columns 8 and 9 already carry the bar style,
  // which the later style replaces; M2 already holds a text, which must stay.
  ASSERT_FALSE(sheet->SetStyle(Range::Make(1, 12, 1, 8), mk));  // after, corners in any order
  ASSERT_FALSE(sheet->SetStyle(0, 4, mk));
  ASSERT_FALSE(book.Save(dir.File("g.xlsx")));

  xlsx::Reader r = OpenOrDie(dir.File("g.xlsx"));
  auto [s, e] = r.Sheet(0);
  ASSERT_FALSE(e);
  EXPECT_EQ(s.Cell("D1").Text(), "◆");
  EXPECT_EQ(s.Cell("D1").Format().fill, bar.fill);
  EXPECT_EQ(s.Cell("E1").Format().font.color, mark.font.color);
  EXPECT_EQ(s.Cell("J1").Format().fill, bar.fill);
  // H2 is column 7, the last one left of the restyled range, so it still shows the bar.
  EXPECT_EQ(s.Cell("H2").Format().fill, bar.fill);
  EXPECT_EQ(s.Cell("I2").Format().font.color, mark.font.color);
  EXPECT_EQ(s.Cell("M2").Format().font.color, mark.font.color);
  EXPECT_EQ(s.Cell("M2").Text(), "late");
  // The style range ends at column 9, which gives ten cells; the text at column 3 adds none.
  EXPECT_EQ(s.Row(0).Size(), 10);
}

TEST(RoundTrip, DefaultFontIsTheWorkbooks) {
  xlsx_test::TempDir dir;
  xlsx::Workbook book;
  book.SetDefaultFont("Verdana", 12);
  auto [sheet, err] = book.AddSheet("Template");
  ASSERT_FALSE(err);
  Style grey;
  grey.fill.pattern = xlsx::FillPattern::Solid;
  grey.fill.fg = Color::RGB(0xD1CFCF);
  Style data;
  // Calibri 11 is what a workbook uses when no default font is set, so this checks that naming it
  // explicitly still wins over the changed default.
  data.font.name = "Calibri";
  data.font.size = 11;
  ASSERT_FALSE(sheet->Set(0, 0, "grey", book.AddStyle(grey)));
  ASSERT_FALSE(sheet->Set(0, 1, "data", book.AddStyle(data)));
  // Written without any style, so the cell must show the workbook's font through the default
  // style.
  ASSERT_FALSE(sheet->SetText(0, 2, "plain"));
  ASSERT_FALSE(book.Save(dir.File("f.xlsx")));

  xlsx::Reader r = OpenOrDie(dir.File("f.xlsx"));
  auto [s, e] = r.Sheet(0);
  ASSERT_FALSE(e);
  EXPECT_EQ(s.Cell("A1").Format().font.name, "Verdana");
  EXPECT_EQ(s.Cell("A1").Format().font.size, 12);
  EXPECT_EQ(s.Cell("B1").Format().font.name, "Calibri");
  EXPECT_EQ(s.Cell("B1").Format().font.size, 11);
  EXPECT_EQ(s.Cell("C1").Format().font.name, "Verdana");
  EXPECT_EQ(s.Cell("C1").Format().font.size, 12);
}

TEST(Save, FailureLeavesNoFileAndKeepsTheOldOne) {
  xlsx_test::TempDir dir;
  xlsx::Workbook empty;
  EXPECT_TRUE(empty.Save(dir.File("none.xlsx"))) << "a workbook without sheets is refused";

  xlsx::Workbook book;
  auto [sheet, err] = book.AddSheet("Sheet1");
  ASSERT_FALSE(err);
  ASSERT_FALSE(sheet->SetText(0, 0, "first"));
  // Save reports a missing parent folder rather than creating it.
  toolkit::Error missing = book.Save(dir.File("no/such/folder/r.xlsx"));
  ASSERT_TRUE(missing);
  EXPECT_NE(missing.Text().find("does not exist"), std::string::npos) << missing.Text();

  const std::string path = dir.File("r.xlsx");
  ASSERT_FALSE(book.Save(path));
  // Kept byte for byte, to prove that the failed save further down did not touch the file.
  const std::string before = xlsx_test::ReadFile(path);
  ASSERT_FALSE(before.empty());

  // A cell error poisons the save; the old file stays and no temporary file is left.
  EXPECT_TRUE(sheet->SetText(-1, 0, "bad"));
  // Columns count from zero, so kMaxColumns is the first index past the last column.
  EXPECT_TRUE(sheet->SetNumber(0, xlsx::kMaxColumns, 1));
  // Both setters returned their errors at once, but the book remembers them too: Save fails
  // although the cell "first" is still valid.
  toolkit::Error failed = book.Save(path);
  ASSERT_TRUE(failed);
  EXPECT_NE(failed.Text().find("outside the sheet"), std::string::npos) << failed.Text();
  EXPECT_EQ(xlsx_test::ReadFile(path), before);
  // The single entry is r.xlsx, so the refused saves into this folder left nothing behind either.
  EXPECT_EQ(CountEntries(dir.Path()), 1);

  // A save over an existing file replaces it.
  xlsx::Workbook second;
  auto [s2, e2] = second.AddSheet("Sheet1");
  ASSERT_FALSE(e2);
  ASSERT_FALSE(s2->SetText(0, 0, "second"));
  ASSERT_FALSE(second.Save(path));
  xlsx::Reader r = OpenOrDie(path);
  EXPECT_EQ(r.Sheet(0).first.Cell("A1").Text(), "second");
  EXPECT_EQ(CountEntries(dir.Path()), 1);
}

TEST(Save, TheFileGetsThePermissionsTheProcessMaskAllows) {
  xlsx_test::TempDir dir;
  xlsx::Workbook book;
  auto [sheet, err] = book.AddSheet("Sheet1");
  ASSERT_FALSE(err);
  ASSERT_FALSE(sheet->SetText(0, 0, "x"));
  // The expected modes are 0644, 0640 and 0600. Each mask gets a file of its own, named by its
  // decimal value (022 gives p18.xlsx), so no mode carries over from a file already there.
  for (mode_t mask : {mode_t(022), mode_t(027), mode_t(077)}) {
    // The mask belongs to the whole process. It is put back before any assertion, because a
    // failing ASSERT returns at once and would leave the changed mask to later tests.
    mode_t old = ::umask(mask);
    const std::string path = dir.File("p" + std::to_string(mask) + ".xlsx");
    toolkit::Error saved = book.Save(path);
    ::umask(old);
    ASSERT_FALSE(saved) << saved.Text();
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << "mask " << mask;
  }
}

TEST(Sheets, NamesAreChecked) {
  xlsx::Workbook book;
  EXPECT_FALSE(book.AddSheet("Sheet 1").second);
  EXPECT_FALSE(book.AddSheet("Retail Banking (Asia) 2019").second);
  for (const char* bad : {"", "a/b", "a:b", "what?", "[x]", "star*", "back\\slash", "'quoted'",
                          "this name is far longer than thirty-one characters"}) {
    EXPECT_TRUE(book.AddSheet(bad).second) << bad;
  }
  EXPECT_TRUE(book.AddSheet("SHEET 1").second) << "names are unique regardless of case";
  // The refused names added no sheet.
  EXPECT_EQ(book.SheetCount(), 2u);
  // Removal ignores case, so "sheet 1" removes "Sheet 1" and the second call finds nothing. The
  // remaining sheet then moves up to index 0.
  EXPECT_TRUE(book.RemoveSheet("sheet 1"));
  EXPECT_FALSE(book.RemoveSheet("Sheet 1"));
  EXPECT_EQ(book.SheetAt(0)->Name(), "Retail Banking (Asia) 2019");
}

TEST(Sheets, MergesStylesAndTextLimits) {
  xlsx_test::TempDir dir;
  xlsx::Workbook book;
  auto [sheet, err] = book.AddSheet("S");
  ASSERT_FALSE(err);
  ASSERT_FALSE(sheet->Merge(Range::Make(0, 0, 1, 1)));
  // The two ranges share one cell, B2, and that is enough for a refusal.
  EXPECT_TRUE(sheet->Merge(Range::Make(1, 1, 2, 2))) << "overlapping merges are refused";
  EXPECT_FALSE(sheet->Merge(Range::Cell(5, 5))) << "a single cell merges nothing";
  EXPECT_EQ(sheet->Merges().size(), 1u);
  // This book has handed out no style id of 99.
  EXPECT_TRUE(sheet->SetStyle(0, 0, 99)) << "unknown style";
  EXPECT_TRUE(sheet->SetColumnWidth(0, 0, -1));
  EXPECT_TRUE(sheet->AddValidationList(Range::Cell(0, 0), {}));
  EXPECT_TRUE(sheet->AddValidationList(Range::Cell(0, 0), {std::string(300, 'x')}));
  EXPECT_TRUE(sheet->AddImageData(0, 0, "not a picture"));

  // Texts are cut to 32,767 bytes, never inside a character.
  std::string longtext(32766, 'a');
  // In UTF-8 the accented letter takes bytes 32,767 and 32,768. The limit falls between them, so
  // the whole letter is dropped and 32,766 bytes remain.
  longtext += "é and more";
  ASSERT_FALSE(sheet->SetText(3, 0, longtext));
  // The refused calls above do not make the save fail, in contrast to values set outside the
  // sheet.
  ASSERT_FALSE(book.Save(dir.File("m.xlsx")));
  xlsx::Reader r = OpenOrDie(dir.File("m.xlsx"));
  auto [s, e] = r.Sheet(0);
  ASSERT_FALSE(e) << e.Text();
  EXPECT_EQ(s.Cell("A4").Raw().size(), 32766u);
  EXPECT_EQ(s.Merges().size(), 1u);
}

// Cells are kept compactly (texts side by side, room for a row taken from the row before): a cell
// written again keeps only its last value and its style, whatever the order cells come in.
TEST(RoundTrip, CellsWrittenAgainAndInAnyOrderKeepTheirLastValue) {
  xlsx_test::TempDir dir;
  xlsx::Workbook book;
  auto [sheet, err] = book.AddSheet("Again");
  ASSERT_FALSE(err);
  xlsx::StyleId money = book.AddStyle(Style{}.Borders(xlsx::BorderStyle::Thin));
  Style pct_style;
  pct_style.number_format = "0.0%";
  xlsx::StyleId pct = book.AddStyle(pct_style);
  // Column by column, wide rows after narrow ones and the other way round.
  for (int c = 0; c < 6; ++c) {
    for (int r = 0; r < 40; ++r) {
      // Row r gets 2 + r % 5 cells, so widths run from 2 to 6 and start over: row 4 has 6, row 5
      // has 2. With columns in the outer loop, a row grows after later rows already exist.
      if (c >= 2 + r % 5) continue;
      ASSERT_FALSE(sheet->Set(r, c, "r" + std::to_string(r) + "c" + std::to_string(c), money));
    }
  }
  // Set with a style replaces the cell's style as well as its value; the setters without one leave
  // the border in place.
  ASSERT_FALSE(sheet->Set(0, 0, 0.25, pct));             // text, then a number with another style
  ASSERT_FALSE(sheet->SetText(0, 1, "second"));           // text over text, the style kept
  ASSERT_FALSE(sheet->SetFormula(1, 0, "A1*2", 0.5));      // a formula over a text
  ASSERT_FALSE(sheet->SetText(1, 1, ""));                 // the empty text over a text: a blank cell
  ASSERT_FALSE(sheet->SetFormula(2, 0, "=A1+1", 1.25));
  ASSERT_FALSE(sheet->SetText(2, 0, "text again"));       // a text over a formula
  ASSERT_FALSE(sheet->SetNumber(3, 0, 7));
  ASSERT_FALSE(sheet->SetText(3, 0, std::string(40000, 'z')));  // cut, over a number
  ASSERT_FALSE(sheet->SetBool(3, 1, false));
  ASSERT_FALSE(sheet->SetText(39, 9, "far"));
  ASSERT_FALSE(book.Save(dir.File("again.xlsx")));

  xlsx::Reader r = OpenOrDie(dir.File("again.xlsx"));
  auto [s, e] = r.Sheet(0);
  ASSERT_FALSE(e) << e.Text();
  EXPECT_EQ(s.Cell("A1").Text(), "25.0%");
  EXPECT_EQ(s.Cell("B1").Text(), "second");
  EXPECT_EQ(s.Cell("B1").Format().left.style, xlsx::BorderStyle::Thin);
  EXPECT_EQ(s.Cell("A2").Formula(), "A1*2");
  EXPECT_EQ(s.Cell("A2").Number().first, 0.5);
  // The cell has lost its text but not its border, as the next check shows.
  EXPECT_TRUE(s.Cell("B2").Empty());
  EXPECT_EQ(s.Cell("B2").Format().left.style, xlsx::BorderStyle::Thin);
  EXPECT_EQ(s.Cell("A3").Text(), "text again");
  // Writing a text must also drop the formula that was there.
  EXPECT_EQ(s.Cell("A3").Formula(), "");
  EXPECT_EQ(s.Cell("A4").Raw(), std::string(32767, 'z'));
  EXPECT_EQ(s.Cell("B4").Text(), "FALSE");
  EXPECT_EQ(s.RowCount(), 40);
  // Rows 0 to 3 were overwritten above, so the pattern holds from row 4 on. Row 39 would have 6
  // cells, but the text at column 9 widens it to 10.
  for (int row = 4; row < 40; ++row) {
    ASSERT_EQ(s.Row(row).Size(), row == 39 ? 10 : 2 + row % 5) << row;
    for (int c = 0; c < 2 + row % 5; ++c)
      EXPECT_EQ(s.Cell(row, c).Raw(), "r" + std::to_string(row) + "c" + std::to_string(c));
  }
  EXPECT_EQ(s.Cell("J40").Text(), "far");
}

TEST(RoundTrip, ImagesAreEmbedded) {
  xlsx_test::TempDir dir;
  // A 1x1 PNG.
  static const unsigned char kPng[] = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
      0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00,
      0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x00, 0x05, 0x00, 0x01, 0xFF,
      0x89, 0x99, 0x3D, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  // The length is passed because the picture contains zero bytes, at which a plain C string would
  // end.
  const std::string png(reinterpret_cast<const char*>(kPng), sizeof kPng);
  {
    FILE* f = std::fopen(dir.File("chart.png").c_str(), "wb");
    std::fwrite(png.data(), 1, png.size(), f);
    // Closing flushes the bytes to disk, which has to happen before AddImage reads the file.
    std::fclose(f);
  }
  xlsx::Workbook book;
  auto [sheet, err] = book.AddSheet("Sheet1");
  ASSERT_FALSE(err);
  // The missing picture is reported right here and does not stop the later save.
  EXPECT_TRUE(sheet->AddImage(1, 0, dir.File("missing.png")));
  ASSERT_FALSE(sheet->AddImage(1, 0, dir.File("chart.png")));
  ASSERT_FALSE(book.Save(dir.File("img.xlsx")));

  int code = 0;
  // The package is opened directly with libzip, since the test looks for parts by their names
  // inside the archive.
  zip_t* z = zip_open(dir.File("img.xlsx").c_str(), ZIP_RDONLY, &code);
  ASSERT_NE(z, nullptr);
  zip_stat_t st;
  ASSERT_EQ(zip_stat(z, "xl/media/image1.png", 0, &st), 0) << "the picture is stored";
  // This is the uncompressed size, so it can be compared with the source bytes however the entry
  // was packed.
  EXPECT_EQ(st.size, png.size());
  EXPECT_GE(zip_name_locate(z, "xl/drawings/drawing1.xml", 0), 0);
  // Closes the archive without writing anything back.
  zip_discard(z);
  // The workbook still reads.
  auto [r, e] = xlsx::Reader::Open(dir.File("img.xlsx"));
  ASSERT_FALSE(e) << e.Text();
  EXPECT_FALSE(r.Sheet(0).second);
}

}  // namespace
