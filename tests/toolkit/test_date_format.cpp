/*
 * Pins how times are printed by a pattern and read back from a text, and that the process time
 * zone does not leak into the results. The fixture switches TZ before each parameterized test and
 * puts it back afterwards, so the same tables run under several zones. The last test sets a zone
 * itself, because reading a local abbreviation depends on it. TZ belongs to the whole process, so
 * these tests must not run beside other threads that use local time.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "toolkit/date_format.h"

namespace toolkit {
namespace {

// Runs every case under the zone named by the parameter; the process zone must not leak into results.
class DateFormatTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // The old value is copied before setenv, which may invalidate the pointer that getenv
    // returned. tzset then makes the C library take up the new zone.
    const char* old = std::getenv("TZ");
    hadTz_ = old != nullptr;
    if (old) oldTz_ = old;
    setenv("TZ", GetParam(), 1);
    tzset();
  }
  void TearDown() override {
    if (hadTz_)
      setenv("TZ", oldTz_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  // Keeps an unset TZ apart from an empty one, since the two can select different zones; TearDown
  // has to restore the right state.
  bool hadTz_ = false;
  std::string oldTz_;
};

// Day and month have one digit and differ from each other, so padded and unpadded tokens, or a
// swapped day and month, give different texts.
Time At(int h, int mi, int s) { return Time::Date(2017, 3, 5, h, mi, s); }

// An empty pattern prints as dd-MMM-yyyy. On the 12-hour clock, hours 0 and 12 both print as 12,
// so the AM or PM mark alone tells them apart. "YYY" gives "17Y" because the Y left over after
// "YY" is no token and is copied as it stands.
TEST_P(DateFormatTest, PrintsEveryToken) {
  struct Case {
    Time t;
    const char* pattern;
    const char* want;
  } cases[] = {
      {At(15, 7, 9), "", "05-Mar-2017"},
      {At(15, 7, 9), "YYYYMMddhh", "2017030503"},
      {At(3, 7, 9), "YYYYMMddhh", "2017030503"},
      {At(15, 7, 9), "MMM yyyy", "Mar 2017"},
      {At(15, 7, 9), "yyyy-MM-dd HH:mm:ss", "2017-03-05 15:07:09"},
      {At(15, 7, 9), "d/M/yyyy h:m A", "5/3/2017 3:7 PM"},
      {At(0, 7, 9), "d/M/yyyy H:m:s", "5/3/2017 0:7:9"},
      {At(9, 7, 9), "d/M/yyyy H:m:s", "5/3/2017 9:7:9"},
      {At(15, 7, 9), "MMMM", "March"},
      {At(15, 7, 9), "YY", "17"},
      {At(0, 30, 0), "hh:mm A", "12:30 AM"},
      {At(12, 30, 0), "h:mm A", "12:30 PM"},
      {At(11, 59, 59), "hh:mm:ss A", "11:59:59 AM"},
      {At(15, 7, 9), "yyyy-MM-ddTHH:mm", "2017-03-05UTC15:07"},
      // Tokens inside words: "M" is the month and "h" the 12-hour hour.
      {At(15, 7, 9), "dd Month", "05 3ont3"},
      // Runs split greedily from the left into the longest tokens.
      {At(15, 7, 9), "ddd", "055"},
      {At(15, 7, 9), "MMMMM", "March3"},
      {At(15, 7, 9), "HHH", "1515"},
      {At(15, 7, 9), "YYY", "17Y"},
      {At(15, 7, 9), "sss", "099"},
      // Outputs are never replaced again: "March" keeps its "M", "h" and "A"-free text.
      {Time::Date(2017, 12, 25, 8, 5, 3), "MMMM d, yyyy h:mm:ss A", "December 25, 2017 8:05:03 AM"},
      {Time::Date(987, 1, 2), "YYYY-MM-dd", "0987-01-02"},
  };
  for (const auto& c : cases) EXPECT_EQ(Date2String(c.t, c.pattern), c.want) << c.pattern;
}

TEST_P(DateFormatTest, PrintsInTheTimesOwnZone) {
  Time wib = Time::Date(2017, 3, 5, 15, 7, 9, 0, 7 * 3600, "WIB");
  EXPECT_EQ(Date2String(wib, "yyyy-MM-dd HH:mm:ss T"), "2017-03-05 15:07:09 WIB");
  // A zone without a name prints as its numeric offset: minus 5 hours 30 minutes gives "-0530".
  Time bare = Time::Date(2017, 3, 5, 15, 7, 9, 0, -(5 * 3600 + 30 * 60), "");
  EXPECT_EQ(Date2String(bare, "HH:mm T"), "15:07 -0530");
  EXPECT_EQ(Date2String(wib.UTC(), "HH:mm T"), "08:07 UTC");
}

// Two-digit years turn at 69: "69" is 1969 and "68" is 2068. Month names match in any case. "HH"
// also accepts one digit, as in "7:07:09", while "hh" insists on two, as the mismatch table shows.
TEST_P(DateFormatTest, ReadsEveryToken) {
  struct Case {
    const char* text;
    const char* pattern;
    Time want;
  } cases[] = {
      {"Mar2017", "MMMyyyy", Time::Date(2017, 3, 1)},
      {"MAR2017", "MMMyyyy", Time::Date(2017, 3, 1)},
      {"mar2017", "MMMyyyy", Time::Date(2017, 3, 1)},
      {"05-Mar-2017", "", Time::Date(2017, 3, 5)},
      {"march 5, 2017", "MMMM d, yyyy", Time::Date(2017, 3, 5)},
      {"2017-03-05 15:07:09", "yyyy-MM-dd HH:mm:ss", At(15, 7, 9)},
      {"2017-03-05 7:07:09", "yyyy-MM-dd HH:mm:ss", At(7, 7, 9)},
      {"5/3/2017 3:7 PM", "d/M/yyyy h:m A", At(15, 7, 0)},
      {"5/3/2017 12:7 PM", "d/M/yyyy h:m A", At(12, 7, 0)},
      {"5/3/2017 12:7 AM", "d/M/yyyy h:m A", At(0, 7, 0)},
      {"05/03/2017 03:07:09", "dd/MM/yyyy hh:mm:ss", At(3, 7, 9)},
      {"5/3/2017 0:7:9", "d/M/yyyy H:m:s", At(0, 7, 9)},
      {"2017030515", "YYYYMMddHH", At(15, 0, 0)},
      {"05-03-69", "dd-MM-YY", Time::Date(1969, 3, 5)},
      {"05-03-68", "dd-MM-YY", Time::Date(2068, 3, 5)},
      {"05-03-00", "dd-MM-YY", Time::Date(2000, 3, 5)},
      {"29-Feb-2016", "", Time::Date(2016, 2, 29)},
      // Fields the pattern lacks take their smallest values; year 0 without a year token.
      {"15:07", "HH:mm", Time::Date(0, 1, 1, 15, 7, 0)},
      {"29-02", "dd-MM", Time::Date(0, 2, 29)},
  };
  for (const auto& c : cases) {
    Time got = String2Date(c.text, c.pattern);
    EXPECT_TRUE(got == c.want) << c.text << " / " << c.pattern << " gave " << got.String();
  }
}

// A failed reading gives the zero time, in year 1. A pattern without a year gives year 0, so
// IsZero still tells a successful reading of "15:07" from a failure.
TEST_P(DateFormatTest, MismatchesGiveTheZeroTime) {
  struct Case {
    const char* text;
    const char* pattern;
  } cases[] = {
      {"2017-13-01", "yyyy-MM-dd"},
      {"5-Mar-2017", ""},            // "dd" needs two digits
      {"05/03/2017", "DD/MM/YYYY"},  // "DD" stays literal
      {"31-Feb-2017", ""},
      {"29-Feb-2017", ""},
      {"00-Mar-2017", ""},
      {"05-Mar-2017 ", ""},  // the whole text must match
      {"05-Mar-201", ""},
      {"05-Xyz-2017", ""},
      {"13:00", "hh:mm"},
      {"7:00", "hh:mm"},
      {"24:00", "HH:mm"},
      {"10:60", "HH:mm"},
      {"10:5", "HH:mm"},
      {"10:05:61", "HH:mm:ss"},
      {"3 pm", "h A"},  // upper case only
      {"", "yyyy"},
      {"17", "yyyy"},
      {"2017-03-05", "yyyy/MM/dd"},
      {"5/0/2017", "d/M/yyyy"},
  };
  for (const auto& c : cases) {
    Time got = String2Date(c.text, c.pattern);
    EXPECT_TRUE(got.IsZero()) << c.text << " / " << c.pattern << " gave " << got.String();
    // The zero time must be at offset 0 even when the process zone is not.
    EXPECT_EQ(got.Offset(), 0);
    EXPECT_EQ(got.Civil().year, 1);
  }
}

TEST_P(DateFormatTest, ReadsZones) {
  Time utc = String2Date("2017-03-05 15:07 UTC", "yyyy-MM-dd HH:mm T");
  EXPECT_TRUE(utc == At(15, 7, 0));
  Time numeric = String2Date("2017-03-05 15:07 +0700", "yyyy-MM-dd HH:mm T");
  EXPECT_EQ(numeric.Offset(), 7 * 3600);
  // 15:07 at seven hours east is 08:07 UTC; Equal compares the instants although the offsets
  // differ.
  EXPECT_TRUE(numeric.Equal(At(8, 7, 0)));
  // An abbreviation the local zone does not use keeps its name at offset 0.
  Time unknown = String2Date("2017-03-05 15:07 QQT", "yyyy-MM-dd HH:mm T");
  EXPECT_EQ(unknown.Offset(), 0);
  EXPECT_EQ(unknown.Abbr(), "QQT");
  EXPECT_TRUE(String2Date("2017-03-05 15:07 utc", "yyyy-MM-dd HH:mm T").IsZero());
}

// The patterns must carry each field down to the second, and "A" wherever the hour is on the
// 12-hour clock; otherwise midnight and noon would read back the same. The last pattern has no
// separators and relies on fixed-width tokens.
TEST_P(DateFormatTest, RoundTripsThroughText) {
  const char* patterns[] = {"dd-MMM-yyyy HH:mm:ss", "d/M/yyyy h:m:s A", "MMMM dd YYYY hh:mm:ss A",
                            "yyyyMMddHHmmss"};
  Time times[] = {At(0, 0, 0), At(12, 0, 0), At(23, 59, 59), Time::Date(1999, 12, 31, 11, 1, 2),
                  Time::Date(2024, 2, 29, 13, 14, 15)};
  for (const char* p : patterns)
    for (const Time& t : times) {
      Time back = String2Date(Date2String(t, p), p);
      EXPECT_TRUE(back == t) << p << " " << t.String() << " -> " << back.String();
    }
}

TEST_P(DateFormatTest, TranslatesPatternsIntoLayouts) {
  DateLayout want = {{DateToken::Day2, ""},    {DateToken::Literal, " "}, {DateToken::Month, ""},
                     {DateToken::Literal, "ont"}, {DateToken::Hour12, ""}};
  // "Month" splits into the token M, the literal "ont" gathered into one piece, and the token h.
  EXPECT_EQ(getFormatDate("dd Month"), want);
  DateLayout year = {{DateToken::Year4, ""}, {DateToken::Literal, "-"}, {DateToken::Year2, ""}};
  // Letter case may be mixed within a year token: "yY" is the two-digit year.
  EXPECT_EQ(getFormatDate("yyyy-yY"), year);
  DateLayout hours = {{DateToken::Hour24_2, ""}, {DateToken::Hour24, ""}};
  EXPECT_EQ(getFormatDate("HHH"), hours);
  // The default pattern is not filled in at this level; an empty pattern gives an empty layout.
  EXPECT_TRUE(getFormatDate("").empty());
}

// POSIX zone texts count westwards, so "WIB-7" lies seven hours east of UTC. The list covers UTC,
// zones east and west of it, and zones with summer time.
INSTANTIATE_TEST_SUITE_P(Zones, DateFormatTest,
                         ::testing::Values("UTC0", "WIB-7", "CET-1CEST,M3.5.0,M10.5.0/3", "America/New_York"));

// With the process zone set to a zone of its own, "T" reads that zone's abbreviation at its offset.
TEST(DateFormatLocalZone, ReadsTheLocalAbbreviation) {
  const char* old = std::getenv("TZ");
  std::string saved = old ? old : "";
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  // One date on each side of the summer time change, so CET must read as one hour and CEST as two.
  Time winter = String2Date("2017-01-10 10:00 CET", "yyyy-MM-dd HH:mm T");
  Time summer = String2Date("2017-07-10 10:00 CEST", "yyyy-MM-dd HH:mm T");
  // TZ is restored before the checks, so the times must carry their own offset and abbreviation.
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
  EXPECT_EQ(winter.Offset(), 3600);
  EXPECT_EQ(winter.Abbr(), "CET");
  EXPECT_TRUE(winter.Equal(Time::Date(2017, 1, 10, 9, 0, 0)));
  EXPECT_EQ(summer.Offset(), 7200);
  EXPECT_TRUE(summer.Equal(Time::Date(2017, 7, 10, 8, 0, 0)));
}

}  // namespace
}  // namespace toolkit
