/*
 * Checks the conversions of a toolkit value to text, integer, double and date, along with the
 * rounding helpers and the kind lookup. The conversion tests are tables: a row holds an input and
 * the result wanted, and a mismatch prints the input's type name so that the row can be found. The
 * date test runs once for each time zone listed at the end, in a fixture that swaps the process's
 * TZ and puts it back afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

#include "cast/cast.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace cast {
namespace {

using toolkit::Time;
using V = toolkit::Value;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Two rows guard against a detour through double. 9007199254740993 is 2^53 + 1, which a double
// cannot hold, so it would come out ending in 2. 0.1f widened to double would print as
// 0.10000000149011612.
TEST(CastToString, OwnRules) {
  int five = 5;
  toolkit::M m;
  m.Set("a", 1);
  struct Case {
    V in;
    const char* want;
  } cases[] = {
      {V(2.5), "2.5"},
      {V(1e21), "1e+21"},
      {V(0.1f), "0.1"},
      {V(-7), "-7"},
      {V::Int8(-8), "-8"},
      {V(int64_t{9007199254740993}), "9007199254740993"},
      {V(toolkit::Duration{5}), "5"},  // a named signed integer
      {V(7u), ""},                      // unsigned integers give the empty text
      {V::Uint8(7), ""},
      {V(true), ""},
      {V("text"), "text"},
      {V::NumberText("4.50"), "4.50"},
      {V(toolkit::List{V(1), V(2)}), ""},
      {V(m), ""},
      {V(&five), ""},  // a pointer is not followed
      {V(), ""},
      {V(Time::Date(2017, 3, 5)), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ToString(c.in), c.want) << c.in.TypeName();
}

// Without a rounding name the fraction is cut toward zero, so 12.9 gives 12 and -12.9 gives -12.
// Text with a point is read as a fraction, which is why "1.5e3" gives 1500 while "1e5" gives 0.
// 9223372036854775808 is one above the int64_t maximum and gives 0, with no wrapping.
TEST(CastToInt, OwnRules) {
  int five = 5;
  struct Case {
    V in;
    const char* rounding;
    int64_t want;
  } cases[] = {
      {V("12.5"), "RoundAuto", 13},
      {V("-12.5"), "RoundAuto", -13},
      {V(12.9), "", 12},
      {V(-12.9), "", -12},
      {V(12.1), "RoundUp", 13},
      {V(-12.1), "RoundDown", -13},
      {V("1,000"), "RoundAuto", 0},
      {V(" 7"), "", 0},
      {V("1e5"), "", 0},
      {V("1.5e3"), "", 1500},
      {V("-42"), "", -42},
      {V("+42"), "", 42},
      {V("9223372036854775808"), "", 0},
      {V("abc.def"), "RoundAuto", 0},
      {V(true), "", 0},
      {V(7u), "", 0},  // unsigned integers give 0
      {V(toolkit::Duration{90}), "", 90},
      {V(&five), "", 0},
      {V(), "RoundAuto", 0},
      {V(kNaN), "", 0},
      {V(kInf), "RoundAuto", 0},
      {V::NumberText("3.7"), "RoundAuto", 4},
  };
  for (const auto& c : cases) EXPECT_EQ(ToInt(c.in, c.rounding), c.want) << c.in.TypeName() << " " << ToString(c.in);
}

// RoundDown goes toward minus infinity (-2.5 to -3), RoundUp toward plus infinity (-2.5 to -2),
// RoundAuto to the nearest with halves away from zero. 1.005 gives 1 and not 1.01 because the
// nearest double lies just below 1.005. Negative decimals round left of the point: 1234.5 at -2
// gives 1200.
TEST(CastToF64, ByKind) {
  int five = 5;
  struct Case {
    V in;
    int decimals;
    const char* rounding;
    double want;
  } cases[] = {
      {V(1.005), 2, "RoundAuto", 1},
      {V(2.675), 2, "RoundDown", 2.67},
      {V(-2.5), 0, "RoundDown", -3},
      {V(-2.5), 0, "RoundUp", -2},
      {V(-2.5), 0, "RoundAuto", -3},
      {V(2.5), 0, "RoundAuto", 3},
      {V(1234.5), -2, "RoundAuto", 1200},
      {V("3.5e2"), 0, "", 350},
      {V(toolkit::Duration{5}), 0, "", 5},  // signed integers of any name convert
      {V::NumberText("4.5"), 0, "", 4.5},
      {V(-3), 0, "", -3},
      {V(0.25f), 0, "", 0.25},
      {V(7u), 0, "", 0},  // unsigned integers do not
      {V(true), 0, "", 0},
      {V("x1"), 0, "RoundAuto", 0},
      {V(&five), 0, "", 0},
      {V(), 0, "", 0},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(ToF64(c.in, c.decimals, c.rounding), c.want) << c.in.TypeName() << " " << c.rounding;
  // Not-a-number and infinity come back unchanged.
  EXPECT_TRUE(std::isnan(ToF64(V("NaN"))));
  // NaN is unequal even to itself, so it cannot be a row of the table and needs isnan.
  EXPECT_TRUE(std::isnan(ToF64(V(kNaN))));
  EXPECT_EQ(ToF64(V(kInf)), kInf);
  EXPECT_EQ(ToF64(V("-Inf")), -kInf);
}

TEST(CastRounding, SameFormulas) {
  EXPECT_DOUBLE_EQ(RoundingAuto64(1.005, 2), 1);
  EXPECT_DOUBLE_EQ(RoundingAuto64(-0.5, 0), -1);
  EXPECT_DOUBLE_EQ(RoundingDown64(-0.1, 0), -1);
  EXPECT_DOUBLE_EQ(RoundingUp64(0.1, 0), 1);
  // In hundreds 1234.5 is 12.345, which goes up to 13 and back to 1300.
  EXPECT_DOUBLE_EQ(RoundingUp64(1234.5, -2), 1300);
}

TEST(CastValue, FollowsNoPointer) {
  int five = 5;
  EXPECT_EQ(Kind(V(&five)), toolkit::Kind::Ptr);
  EXPECT_EQ(Kind(Value(V(&five))), toolkit::Kind::Ptr);
  EXPECT_EQ(Kind(V()), toolkit::Kind::Invalid);
  EXPECT_EQ(Kind(V("a")), toolkit::Kind::String);
  EXPECT_EQ(Kind(V(toolkit::Duration{1})), toolkit::Kind::Int64);
}

class CastDateTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    // Copied before setenv, which may invalidate the pointer that getenv gave.
    if (old) old_ = old;
    setenv("TZ", GetParam(), 1);
    // The C library keeps the zone it has read, so a changed TZ needs tzset here and again in
    // TearDown.
    tzset();
  }
  void TearDown() override {
    // An unset TZ and an empty one are different settings, so the fixture remembers whether there
    // was one.
    if (had_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  bool had_ = false;
  std::string old_;
};

TEST_P(CastDateTest, ReadsDAsDay) {
  EXPECT_TRUE(String2Date("05/03/2017", "DD/MM/YYYY") == Time::Date(2017, 3, 5));
  EXPECT_TRUE(toolkit::String2Date("05/03/2017", "DD/MM/YYYY").IsZero()) << "toolkit keeps \"DD\" literal";
  EXPECT_TRUE(String2Date("5/3/17", "D/M/yy") == Time::Date(2017, 3, 5));
  // A format without a day gives the first of the month.
  EXPECT_TRUE(String2Date("Mar2017", "MMMyyyy") == Time::Date(2017, 3, 1));
  EXPECT_TRUE(String2Date("05-Mar-2017", "") == Time::Date(2017, 3, 5));
  // The default format wants two digits for the day, so the same date with "5" gives the zero
  // time.
  EXPECT_TRUE(String2Date("5-Mar-2017", "").IsZero());
  // Month 13 gives the zero time and does not roll over into January 2018.
  EXPECT_TRUE(String2Date("2017-13-01", "yyyy-MM-dd").IsZero());
  EXPECT_TRUE(String2Date("2017-03-05 15:07:09", "YYYY-MM-DD HH:mm:ss") == Time::Date(2017, 3, 5, 15, 7, 9));
  EXPECT_EQ(getFormatDate("DD/MM/yyyy"), toolkit::getFormatDate("dd/MM/YYYY"));
}

// POSIX zone texts count the offset west of Greenwich, so "WIB-7" is seven hours ahead of UTC.
INSTANTIATE_TEST_SUITE_P(Zones, CastDateTest, ::testing::Values("UTC0", "WIB-7"));

}  // namespace
}  // namespace cast
