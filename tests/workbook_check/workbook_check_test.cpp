// The read-back itself: a workbook written by the workbook layer with a solid fill, four thin borders
// of two colours, a number format and a bold 12-point Verdana in red is seen the same by both readers and
// as written; a workbook the two readers see differently fails the check.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "workbook_check/workbook_check.h"
#include "xlsx/style.h"
#include "xlsx/workbook.h"

namespace {

using workbook_check::SeenBorder;
using workbook_check::SeenBorders;
using workbook_check::SeenFill;
using workbook_check::SeenFont;

class ReadBack : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_OPENPYXL();
    char tmpl[] = "/tmp/pxq-workbook-check-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    folder_ = tmpl;
  }
  void TearDown() override {
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }
  std::string folder_;
};

TEST_F(ReadBack, ReportsEachStyleAsWritten) {
  xlsx::Workbook book;
  auto [ws, err] = book.AddSheet("Looks");
  ASSERT_FALSE(err) << err.Text();
  xlsx::Style fill;
  fill.fill = xlsx::Fill{xlsx::FillPattern::Solid, xlsx::Color::RGB(0xFFC000), {}};
  xlsx::Style boxed;
  boxed.left = boxed.right = xlsx::Border{xlsx::BorderStyle::Thin, xlsx::Color::RGB(0x0000FF)};
  boxed.top = boxed.bottom = xlsx::Border{xlsx::BorderStyle::Thin, xlsx::Color::RGB(0x00B050)};
  xlsx::Style money;
  money.number_format = "#,##0.00";
  xlsx::Style font;
  font.font.name = "Verdana";
  font.font.size = 12;
  font.font.bold = true;
  font.font.color = xlsx::Color::RGB(0xFF0000);
  ASSERT_FALSE(ws->Set(0, 0, "filled", book.AddStyle(fill)));
  ASSERT_FALSE(ws->Set(0, 1, "boxed", book.AddStyle(boxed)));
  ASSERT_FALSE(ws->Set(0, 2, 1234.5, book.AddStyle(money)));
  ASSERT_FALSE(ws->Set(0, 3, "red", book.AddStyle(font)));
  ASSERT_FALSE(ws->SetText(0, 4, "plain"));
  std::string path = folder_ + "/looks.xlsx";
  ASSERT_FALSE(book.Save(path));

  auto sheets = workbook_check::ReadWorkbook(path);  // both readers agree, or this test fails here
  ASSERT_EQ(sheets.size(), 1u);
  const auto& s = sheets[0];
  EXPECT_EQ(s.fills.at("A1"), (SeenFill{"solid", "FFC000"}));
  SeenBorder blue{"thin", "0000FF"}, green{"thin", "00B050"};
  EXPECT_EQ(s.borders.at("B1"), (SeenBorders{blue, blue, green, green}));
  EXPECT_EQ(s.numberFormats.at("C1"), "#,##0.00");
  EXPECT_EQ(s.At("C1"), "1234.5");
  EXPECT_EQ(s.fonts.at("D1"), (SeenFont{"Verdana", 12, "FF0000", true}));
  EXPECT_TRUE(s.bold.at("D1"));
  // A cell without a style of its own: no fill, no borders, General, the default font.
  EXPECT_EQ(s.fills.at("E1"), SeenFill{});
  EXPECT_EQ(s.borders.at("E1"), SeenBorders{});
  EXPECT_EQ(s.numberFormats.at("E1"), "");
  EXPECT_EQ(s.fonts.at("E1").name, "Calibri");
  EXPECT_EQ(s.fonts.at("E1").size, 11);
  EXPECT_FALSE(s.fonts.at("E1").bold);
  // The styles of one cell do not leak into the others.
  EXPECT_EQ(s.fills.at("B1"), SeenFill{});
  EXPECT_EQ(s.borders.at("A1"), SeenBorders{});
  EXPECT_EQ(s.numberFormats.at("D1"), "");
}

// A workbook whose style table says one thing to the project's reader and another to openpyxl: the
// project's reader takes an unknown border style name for none, openpyxl keeps it. The check must fail.
TEST_F(ReadBack, ADifferenceBetweenTheReadersFailsTheCheck) {
  xlsx::Workbook book;
  auto [ws, err] = book.AddSheet("S");
  ASSERT_FALSE(err) << err.Text();
  xlsx::Style boxed;
  boxed.Borders(xlsx::BorderStyle::Thin, xlsx::Color::RGB(0x112233));
  ASSERT_FALSE(ws->Set(0, 0, "x", book.AddStyle(boxed)));
  std::string good = folder_ + "/good.xlsx";
  ASSERT_FALSE(book.Save(good));
  // Rewrite styles.xml with python's zipfile: the thin left border becomes "medium" only for openpyxl
  // (a left side written twice; the project's reader takes the first, openpyxl the last).
  static std::string bad;  // EXPECT_NONFATAL_FAILURE takes no local variables
  bad = folder_ + "/bad.xlsx";
  std::string script = folder_ + "/edit.py";
  {
    std::ofstream py(script);
    py << "import sys, zipfile\n"
          "src, dst = sys.argv[1], sys.argv[2]\n"
          "zin = zipfile.ZipFile(src)\n"
          "zout = zipfile.ZipFile(dst, 'w', zipfile.ZIP_DEFLATED)\n"
          "for item in zin.infolist():\n"
          "    data = zin.read(item.filename)\n"
          "    if item.filename == 'xl/styles.xml':\n"
          "        t = data.decode()\n"
          "        i = t.index('<left style=\"thin\">')\n"
          "        t = t[:i] + '<left style=\"thin\"><color rgb=\"FF112233\"/></left>' + t[i:].replace('<left style=\"thin\">', '<left style=\"medium\">', 1)\n"
          "        data = t.encode()\n"
          "    zout.writestr(item, data)\n"
          "zout.close()\n";
  }
  ASSERT_EQ(std::system(("/usr/bin/python3 " + script + " " + good + " " + bad).c_str()), 0);
  EXPECT_NONFATAL_FAILURE(workbook_check::ReadWorkbook(bad), "S A1");
  auto same = workbook_check::ReadWorkbook(good);
  EXPECT_EQ(same[0].borders.at("A1")[0], (SeenBorder{"thin", "112233"}));
}

}  // namespace
