/*
 * Checks conversions of plain values through tables of cases: column numbers to spreadsheet
 * letters, lists between texts and toolkit values, and the days between two times. The two column
 * functions count from different starts, GetExcelCol from 0 and ExcelCol from 1, so their tables
 * must not be mixed up. The day tests run in a fixture that moves the local time zone, to show
 * that the result does not depend on it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "apps/duv-ev/helper/days.h"
#include "apps/duv-ev/helper/excel_columns.h"
#include "apps/duv-ev/helper/lists.h"
#include "toolkit/json.h"
#include "toolkit/m.h"

namespace duvev::helper {
namespace {

TEST(Columns, GetExcelColAndExcelCell) {
  // The letters have no zero digit: 26 single letters cover 0 to 25 and 676 pairs cover 26 to 701,
  // so 702 is the first name of three letters. A negative column gives an empty text.
  struct Case {
    int col;
    std::string letters;
  } cases[] = {{0, "A"}, {25, "Z"}, {26, "AA"}, {27, "AB"}, {701, "ZZ"}, {702, "AAA"}, {16383, "XFD"}, {-1, ""}};
  for (const Case& c : cases) EXPECT_EQ(GetExcelCol(c.col), c.letters) << c.col;

  // Row -1 leaves the number out, but this does not hold for all negative rows: -2 gives "D-2".
  // Row 0 is written as it is, and column -1 leaves out the letters.
  struct Cell {
    int col, row;
    std::string name;
  } cells[] = {{0, 1, "A1"}, {27, -1, "AB"}, {-1, 5, "5"}, {25, 0, "Z0"}, {3, -2, "D-2"}};
  for (const Cell& c : cells) EXPECT_EQ(ExcelCell(c.col, c.row), c.name) << c.col << "," << c.row;
  EXPECT_EQ(JoinExcelCol("AB", 12), "AB12");
}

TEST(Columns, ExcelColOneBased) {
  // Fractions are cut off, so 3.7 counts as 3 and gives C. Zero gives a single space, while -1 and
  // anything past ZZ, such as 703, give an empty text.
  struct Case {
    double value;
    std::string letters;
  } cases[] = {{0, " "}, {1, "A"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {53, "BA"}, {78, "BZ"}, {702, "ZZ"},
               {3.7, "C"}, {-1, ""}, {703, ""}};
  for (const Case& c : cases) EXPECT_EQ(ExcelCol(c.value), c.letters) << c.value;
}

TEST(Lists, Conversions) {
  toolkit::List in = ArrayStringToInterface({"a", "", "b"});
  ASSERT_EQ(in.size(), 3u);
  // The empty text stays in the list as a text, so positions do not shift.
  EXPECT_TRUE(in[1].IsString());
  EXPECT_EQ(in[2].Str(), "b");
  EXPECT_TRUE(ArrayStringToInterface({}).empty());

  // Whole numbers are written plainly, but the two doubles of a million and more take an exponent:
  // 1234567.5 becomes "1.2345675e+06". A nested list is written in brackets with spaces between
  // its items.
  toolkit::List values{toolkit::Value("text"), toolkit::Value(42), toolkit::Value(int64_t(-7)), toolkit::Value(2.5),
                       toolkit::Value(1e6), toolkit::Value(1234567.5), toolkit::Value(true),
                       toolkit::Value(toolkit::List{toolkit::Value(1), toolkit::Value("x")})};
  EXPECT_EQ(ArrayInterfaceToString(values),
            (std::vector<std::string>{"text", "42", "-7", "2.5", "1e+06", "1.2345675e+06", "true", "[1 x]"}));
  EXPECT_TRUE(ArrayInterfaceToString({}).empty());
}

class Days : public ::testing::Test {
 protected:
  // TZ belongs to the whole process, so the old value is copied before it is replaced. tzset makes
  // the C library read the new one.
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    ::setenv("TZ", "Asia/Jakarta", 1);  // the local zone must not matter
    ::tzset();
  }
  void TearDown() override {
    if (saved_.empty())
      ::unsetenv("TZ");
    else
      ::setenv("TZ", saved_.c_str(), 1);
    ::tzset();
  }
  std::string saved_;
};

TEST_F(Days, CalendarDatesInTheirOwnZones) {
  using toolkit::Time;
  // Dates are counted, not hours: two minutes across midnight make 1 day, and 23:59 hours within
  // one date make 0. In the last case the first time is 04:00 UTC on 2 March, later than the
  // second, yet the result is 1 because its own date is 1 March.
  struct Case {
    Time a, b;
    double days;
  } cases[] = {
      {Time::Date(2020, 3, 1, 23, 59), Time::Date(2020, 3, 2, 0, 1), 1},
      {Time::Date(2020, 3, 2, 0, 1), Time::Date(2020, 3, 1, 23, 59), -1},
      {Time::Date(2020, 3, 1, 0, 0), Time::Date(2020, 3, 1, 23, 59), 0},
      {Time::Date(2020, 2, 28), Time::Date(2020, 3, 1), 2},  // leap year
      // 01:00 at +07:00 is the previous day in UTC; each time counts in its own zone.
      {Time::Date(2020, 3, 2, 1, 0, 0, 0, 7 * 3600, "WIB"), Time::Date(2020, 3, 2, 12, 0), 0},
      {Time::Date(2020, 3, 1, 23, 0, 0, 0, -5 * 3600, "EST"), Time::Date(2020, 3, 2, 1, 0), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(GetDaysBetween(c.a, c.b), c.days) << c.a.String() << " -> " << c.b.String();
}

// The limit fits a span held in 64-bit nanoseconds: 2^63 ns is about 9,223,372,037 seconds, and
// divided by 86,400 that is about 106,751.99 days. From 1970, 11 April 2262 is 106,751 days away
// and still exact; the next day would be 106,752 and saturates.
TEST_F(Days, LongSpansSaturate) {
  toolkit::Time now = toolkit::Time::Now();
  // The saturated count in hours / 24 (within a few units of the last place).
  EXPECT_DOUBLE_EQ(GetDaysBetween(toolkit::Time(), now), 106751.99116730063);
  EXPECT_DOUBLE_EQ(GetDaysBetween(now, toolkit::Time()), -106751.99116730063);
  EXPECT_EQ(GetDaysBetween(toolkit::Time(), now), -GetDaysBetween(now, toolkit::Time()));
  // Just below the limit: 292 years are still counted exactly.
  EXPECT_EQ(GetDaysBetween(toolkit::Time::Date(1970, 1, 1), toolkit::Time::Date(2262, 1, 1)), 106651);
  EXPECT_EQ(GetDaysBetween(toolkit::Time::Date(1970, 1, 1), toolkit::Time::Date(2262, 4, 11)), 106751);
  EXPECT_DOUBLE_EQ(GetDaysBetween(toolkit::Time::Date(1970, 1, 1), toolkit::Time::Date(2262, 4, 12)),
                   106751.99116730063);
}

}  // namespace
}  // namespace duvev::helper
