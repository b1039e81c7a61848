// Displayed texts under number formats, date serials and cell names.
#include <gtest/gtest.h>

#include <cmath>

#include "xlsx/cell_name.h"
#include "xlsx/number_format.h"

namespace {

struct Case {
  double value;
  const char* code;
  const char* shown;
};

// The fixture adds nothing of its own; it ties the test body to the table of cases, and each case
// runs as a separate test.
class DisplayedText : public ::testing::TestWithParam<Case> {};

// Expected texts round halves away from zero: 2.5 under "0" gives 3 and -1.125 under "0.00" gives
// -1.13. The case of 1.005 giving 1.01 is stricter, since the nearest double lies just below
// 1.005: rounding has to start from the decimal digits, not from the binary value.
TEST_P(DisplayedText, MatchesSpreadsheet) {
  const Case& c = GetParam();
  // Case has no printer for GoogleTest to use, so the value and the code are added to the message
  // to tell which case failed.
  EXPECT_EQ(xlsx::FormatNumber(c.value, c.code), c.shown) << c.value << " under \"" << c.code << "\"";
}

// Date serials: 43525 is 1 March 2019, 43525.75 18:00 of that day, 44000.5 18 June 2020 12:00.
INSTANTIATE_TEST_SUITE_P(
    Formats, DisplayedText,
    ::testing::Values(
        // General
        Case{0, "", "0"}, Case{2018, "General", "2018"}, Case{1234.5678, "", "1234.5678"},
        Case{-12.5, "", "-12.5"}, Case{0.1 + 0.2, "", "0.3"}, Case{130895111188, "", "130895111188"},
        Case{1e20, "", "1E+20"}, Case{1.5e-7, "", "1.5E-07"}, Case{0.0001, "", "0.0001"},
        // integers and decimals
        Case{1234.5678, "0", "1235"}, Case{-1234.5, "0", "-1235"}, Case{2.5, "0", "3"},
        Case{1234.5678, "0.00", "1234.57"}, Case{1.005, "0.00", "1.01"}, Case{-1.125, "0.00", "-1.13"},
        Case{0.5, "#.##", ".5"}, Case{3, "0.0#", "3.0"}, Case{3.14159, "0.0#", "3.14"}, Case{7, "000", "007"},
        Case{0.4, "#", ""}, Case{-0.001, "0.00", "0.00"}, Case{1.5, "?.??", "1.5 "},
        // thousands separators and scaling
        Case{1234.5678, "#,##0.00", "1,234.57"}, Case{1234567.891, "#,##0", "1,234,568"},
        Case{-1234567.891, "#,##0.00", "-1,234,567.89"}, Case{0, "#,##0", "0"}, Case{999.5, "#,##0", "1,000"},
        Case{12, "#,##0", "12"}, Case{0.5, "#,##0.00", "0.50"}, Case{1234567, "#,##0,", "1,235"},
        Case{1234567, "0.0,,", "1.2"},
        // percentages
        Case{0.125, "0%", "13%"}, Case{0.125, "0.0%", "12.5%"}, Case{0.455, "#0.0%", "45.5%"},
        Case{0.5, "#0%", "50%"}, Case{0.12345, "#0.00%", "12.35%"}, Case{-0.25, "0%", "-25%"},
        Case{0.1234, "0.00%", "12.34%"},
        // sections, colours, literals
        Case{-1234, "#,##0 ;(#,##0)", "(1,234)"}, Case{1234, "#,##0 ;(#,##0)", "1,234 "},
        Case{-5, "0.00;[Red]-0.00", "-5.00"}, Case{0, "0;-0;\"zero\"", "zero"}, Case{3, "0\" kg\"", "3 kg"},
        Case{3, "\\$0.00", "$3.00"}, Case{3, "[$€-407]#,##0.00", "€3.00"}, Case{42, "[>100]\"big\";0", "42"},
        Case{142, "[>100]\"big\";0", "big"}, Case{5, "_(* #,##0_)", " 5 "},
        // scientific and fractions
        Case{12345.678, "0.00E+00", "1.23E+04"}, Case{0.000123, "0.00E+00", "1.23E-04"},
        Case{12345, "##0.0E+0", "12.3E+3"}, Case{1.5, "# ?/?", "1 1/2"}, Case{0.75, "?/?", "3/4"},
        Case{2.25, "# ?/4", "2 1/4"},
        // built-in dates and times
        Case{43525, "mm-dd-yy", "03-01-19"}, Case{43525, "d-mmm-yy", "1-Mar-19"}, Case{43525, "d-mmm", "1-Mar"},
        Case{43525, "mmm-yy", "Mar-19"}, Case{43525.75, "h:mm AM/PM", "6:00 PM"},
        Case{43525.75, "h:mm:ss AM/PM", "6:00:00 PM"}, Case{43525.5, "h:mm", "12:00"},
        Case{43525.0417, "h:mm:ss", "1:00:03"}, Case{43525.75, "m/d/yy h:mm", "3/1/19 18:00"},
        Case{0.0625, "mm:ss", "30:00"}, Case{1.5, "[h]:mm:ss", "36:00:00"}, Case{0.00001, "mmss.0", "0000.9"},
        // custom date patterns
        Case{43525, "dd/mm/yyyy", "01/03/2019"}, Case{44000.5, "yyyy-mm-dd hh:mm:ss", "2020-06-18 12:00:00"},
        Case{43525, "mmm yyyy", "Mar 2019"}, Case{43525, "mmmm d, yyyy", "March 1, 2019"},
        Case{43525, "dddd", "Friday"}, Case{43525, "ddd dd", "Fri 01"}, Case{43525, "mmmmm", "M"},
        Case{44000.25, "h AM/PM", "6 AM"}, Case{44000.75, "h:mm a/p", "6:00 p"},
        Case{44000.5, "[$-409]d/m/yyyy", "18/6/2020"}, Case{43525.123456, "hh:mm:ss.000", "02:57:46.598"},
        Case{60, "yyyy-mm-dd", "1900-02-29"}, Case{61, "yyyy-mm-dd", "1900-03-01"}, Case{1, "dd/mm/yyyy", "01/01/1900"},
        Case{59, "yyyy-mm-dd", "1900-02-28"}, Case{-1, "yyyy-mm-dd", "-1"}));

TEST(DateFormats, AreRecognised) {
  for (const char* code : {"mm-dd-yy", "dd/mm/yyyy", "h:mm", "[h]:mm:ss", "yyyy", "[$-409]mmm yy", "d-mmm"}) {
    EXPECT_TRUE(xlsx::IsDateFormat(code)) << code;
  }
  // Several of these contain date letters that do not count: the d in [Red] is part of a colour
  // and "day" is a quoted literal. A plain search for d, m, y or h would take both for dates.
  for (const char* code : {"", "General", "0.00", "#,##0", "0%", "[Red]0", "\"day\"0", "0.00E+00", "@"}) {
    EXPECT_FALSE(xlsx::IsDateFormat(code)) << code;
  }
  EXPECT_EQ(xlsx::BuiltinFormat(14), "mm-dd-yy");
  EXPECT_EQ(xlsx::BuiltinFormat(3), "#,##0");
  EXPECT_EQ(xlsx::BuiltinFormat(0), "");
  // An unknown number gives the same empty code as General, so a caller cannot tell the two apart
  // by the result.
  EXPECT_EQ(xlsx::BuiltinFormat(200), "");
}

TEST(TextFormats, ApplyTheTextSection) {
  EXPECT_EQ(xlsx::FormatText("abc", ""), "abc");
  EXPECT_EQ(xlsx::FormatText("abc", "@"), "abc");
  // A code made of number sections alone leaves text as it is; only a section with @, or a fourth
  // section, changes it.
  EXPECT_EQ(xlsx::FormatText("abc", "0.00"), "abc");
  EXPECT_EQ(xlsx::FormatText("abc", "0;-0;0"), "abc");
  EXPECT_EQ(xlsx::FormatText("abc", "0;-0;0;\"Note: \"@"), "Note: abc");
  // The argument is the text "5", not a number, and the code's single section applies to it
  // because it holds @.
  EXPECT_EQ(xlsx::FormatText("5", "@\" kg\""), "5 kg");
  // A number under a code with a text section uses its number sections.
  EXPECT_EQ(xlsx::FormatNumber(5, "0.0;-0.0;0;\"Note: \"@"), "5.0");
}

TEST(DateFormats, Date1904SystemShiftsTheEpoch) {
  EXPECT_EQ(xlsx::FormatNumber(0, "yyyy-mm-dd", true), "1904-01-01");
  // The two epochs lie 1462 days apart, so 1 March 2019 is 43525 in the 1900 system and 42063 in
  // the 1904 one.
  EXPECT_EQ(xlsx::FormatNumber(43525 - 1462, "yyyy-mm-dd", true), "2019-03-01");
}

TEST(Serials, FromTimeAndBack) {
  using toolkit::Time;
  EXPECT_DOUBLE_EQ(xlsx::TimeToSerial(Time::Date(2019, 3, 1)), 43525);
  EXPECT_DOUBLE_EQ(xlsx::TimeToSerial(Time::Date(2019, 3, 1, 18, 0, 0)), 43525.75);
  EXPECT_DOUBLE_EQ(xlsx::TimeToSerial(Time::Date(1900, 1, 1)), 1);
  // The serial jumps from 59 to 61 between 28 February and 1 March 1900, because the 1900 system
  // reserves 60 for a 29 February that never existed. Without the gap each later date would be one
  // day off.
  EXPECT_DOUBLE_EQ(xlsx::TimeToSerial(Time::Date(1900, 2, 28)), 59);
  EXPECT_DOUBLE_EQ(xlsx::TimeToSerial(Time::Date(1900, 3, 1)), 61);
  EXPECT_DOUBLE_EQ(xlsx::TimeToSerial(Time::Date(1904, 1, 2), true), 1);
  // The civil time of the Time's own zone counts: 23:00 UTC is the next day at +02:00.
  Time t = Time::Date(2019, 3, 1, 23, 0, 0).In(2 * 3600, "EET");
  // At +02:00 the clock shows 01:00 on 2 March, hence day 43526 plus one hour, 1/24 of a day.
  EXPECT_DOUBLE_EQ(xlsx::TimeToSerial(t), 43526 + 1.0 / 24);

  auto [a, e1] = xlsx::SerialToTime(43525.75);
  ASSERT_FALSE(e1);
  EXPECT_TRUE(a.Equal(Time::Date(2019, 3, 1, 18)));
  auto [b, e2] = xlsx::SerialToTime(61);
  EXPECT_TRUE(b.Equal(Time::Date(1900, 3, 1)));
  // Serial 60 has no real date and falls back to 28 February, so the way back is not exact: that
  // day converts to 59. FormatNumber still shows the same serial as 1900-02-29.
  auto [c, e3] = xlsx::SerialToTime(60);
  EXPECT_TRUE(c.Equal(Time::Date(1900, 2, 28)));
  auto [d, e4] = xlsx::SerialToTime(1);
  EXPECT_TRUE(d.Equal(Time::Date(1900, 1, 1)));
  // The fraction times 86400 is about 0.999994 seconds, so cutting it off instead of rounding
  // would give midnight.
  auto [e, e5] = xlsx::SerialToTime(43525.000011574);  // one second, stored imprecisely
  EXPECT_TRUE(e.Equal(Time::Date(2019, 3, 1, 0, 0, 1)));
  // Serials before the epoch, NaN and values far past the calendar's end are errors, not clamped
  // dates.
  EXPECT_TRUE(xlsx::SerialToTime(-1).second);
  EXPECT_TRUE(xlsx::SerialToTime(std::nan("")).second);
  EXPECT_TRUE(xlsx::SerialToTime(1e9).second);
}

TEST(CellNames, ConvertBothWays) {
  EXPECT_EQ(xlsx::ColumnName(0), "A");
  EXPECT_EQ(xlsx::ColumnName(25), "Z");
  EXPECT_EQ(xlsx::ColumnName(26), "AA");
  // Column names count in base 26 without a zero: 26 one-letter and 676 two-letter names make 702,
  // so index 701 is ZZ and 702 starts the three-letter names.
  EXPECT_EQ(xlsx::ColumnName(701), "ZZ");
  EXPECT_EQ(xlsx::ColumnName(702), "AAA");
  EXPECT_EQ(xlsx::ColumnName(16383), "XFD");
  // Row and column are zero-based and the row comes first, so (6, 2) is the third column of the
  // seventh row.
  EXPECT_EQ(xlsx::CellName(6, 2), "C7");
  for (int col : {0, 25, 26, 51, 701, 702, 16383}) {
    auto [back, err] = xlsx::ParseColumnName(xlsx::ColumnName(col));
    EXPECT_FALSE(err);
    EXPECT_EQ(back, col);
  }
  // Dollar signs and lower case are accepted. AB is 1 * 26 + 2 = 28, which is 27 counted from
  // zero, and row 12 becomes 11.
  auto [a, err] = xlsx::ParseCellName("$ab$12");
  ASSERT_FALSE(err);
  EXPECT_EQ(a.row, 11);
  EXPECT_EQ(a.col, 27);
  // The list includes the nearest names outside the sheet: row 0, row 1048577 and column XFE, one
  // past XFD.
  for (const char* bad : {"", "A", "12", "A0", "A1048577", "XFE1", "A1B", "1A", "A-1"}) {
    EXPECT_TRUE(xlsx::ParseCellName(bad).second) << bad;
  }
  // The corners come in reverse and are put in order, so the parsed range names itself A1:C3.
  auto [r, e2] = xlsx::ParseRange("C3:A1");
  ASSERT_FALSE(e2);
  EXPECT_EQ(r, (xlsx::Range{0, 0, 2, 2}));
  EXPECT_EQ(xlsx::RangeName(r), "A1:C3");
  EXPECT_EQ(xlsx::RangeName(xlsx::Range::Cell(1, 1)), "B2");
  EXPECT_TRUE(xlsx::ParseRange("A1:").second);
}

}  // namespace
