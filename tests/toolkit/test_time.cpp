#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>

#include "toolkit/time.h"

namespace toolkit {
namespace {

class ScopedTz {
 public:
  explicit ScopedTz(const char* tz) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (old) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ScopedTz() {
    if (had_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

TEST(TimeZone, LocalFollowsTheProcessZone) {
  ScopedTz tz("CET-1CEST,M3.5.0,M10.5.0/3");
  Time winter = Time::Date(2017, 1, 10, 12, 0, 0).Local();
  EXPECT_EQ(winter.Offset(), 3600);
  EXPECT_EQ(winter.Abbr(), "CET");
  EXPECT_EQ(winter.Civil().hour, 13);
  Time summer = Time::Date(2017, 7, 10, 12, 0, 0).Local();
  EXPECT_EQ(summer.Offset(), 7200);
  EXPECT_EQ(summer.Abbr(), "CEST");
  EXPECT_EQ(summer.RFC3339Nano(), "2017-07-10T14:00:00+02:00");
  EXPECT_EQ(Time::Now().Abbr().substr(0, 2), "CE");
}

// Local() keeps the zone of each day it met: every instant around each change of a year, read in
// order (each twice), shows what the C library shows, in zones that change on the hour, at
// an odd minute or by half an hour; and after the zone itself changed.
TEST(TimeZone, LocalShowsTheLibrarysZoneAroundEveryChangeAndAfterAChangeOfZone) {
  auto library = [](int64_t at) {
    time_t s = static_cast<time_t>(at);
    struct tm t;
    EXPECT_NE(localtime_r(&s, &t), nullptr);
    return std::make_pair(static_cast<int>(t.tm_gmtoff), std::string(t.tm_zone ? t.tm_zone : ""));
  };
  const char* zones[] = {"CET-1CEST,M3.5.0,M10.5.0/3", "NST3:30NDT,M3.2.0/0:01,M11.1.0/0:01", "UTC0",
                         "<+0530>-5:30", "AEST-10AEDT,M10.1.0,M4.1.0/3"};
  for (int round = 0; round < 2; ++round)
    for (const char* zone : zones) {
      ScopedTz tz(zone);
      const int64_t year = Time::Date(2017, 1, 1).UnixSec();
      for (int64_t hour = year; hour < year + 366 * 86400LL; hour += 3600) {
        if (library(hour) == library(hour + 3600) && hour != year) continue;
        // A change within this hour (or the year's first hour): every 20 seconds from a quarter before.
        for (int64_t at = hour - 900; at < hour + 3600 + 900; at += 20)
          for (int again = 0; again < 2; ++again) {
            const Time local = Time::Unix(at).Local();
            const auto expect = library(at);
            ASSERT_EQ(local.Offset(), expect.first) << zone << " at " << at;
            ASSERT_EQ(local.Abbr(), expect.second) << zone << " at " << at;
          }
      }
    }
  // The same instant in two zones one after the other: each zone's own offset.
  const int64_t july = Time::Date(2017, 7, 10, 12).UnixSec();
  {
    ScopedTz tz("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(Time::Unix(july).Local().Offset(), 7200);
  }
  {
    ScopedTz tz("JST-9");
    EXPECT_EQ(Time::Unix(july).Local().Offset(), 9 * 3600);
    EXPECT_EQ(Time::Unix(july).Local().Abbr(), "JST");
  }
}

TEST(TimeZone, LocalZoneOffsetKnowsBothSeasons) {
  ScopedTz tz("CET-1CEST,M3.5.0,M10.5.0/3");
  const int64_t jan = Time::Date(2017, 1, 10).UnixSec();
  int off = -1;
  ASSERT_TRUE(LocalZoneOffset("CEST", jan, &off));
  EXPECT_EQ(off, 7200);
  ASSERT_TRUE(LocalZoneOffset("CET", jan, &off));
  EXPECT_EQ(off, 3600);
  EXPECT_FALSE(LocalZoneOffset("EST", jan, &off));
  EXPECT_FALSE(LocalZoneOffset("", jan, &off));
}

TEST(TimeZone, UtcProcessZone) {
  ScopedTz tz("UTC0");
  Time t = Time::Unix(1488726429, 500000000).Local();
  EXPECT_EQ(t.Offset(), 0);
  EXPECT_EQ(t.RFC3339Nano(), "2017-03-05T15:07:09.5Z");
}

TEST(Time, ZeroTimeIsYearOneUtc) {
  Time z;
  EXPECT_TRUE(z.IsZero());
  CivilTime c = z.Civil();
  EXPECT_EQ(c.year, 1);
  EXPECT_EQ(c.month, 1);
  EXPECT_EQ(c.day, 1);
  EXPECT_EQ(z.String(), "0001-01-01 00:00:00 +0000 UTC");
  EXPECT_TRUE(Time::Date(1, 1, 1).IsZero());
}

TEST(Time, TextForms) {
  Time t = Time::Date(2017, 3, 5, 15, 7, 9, 500000000, 7 * 3600, "WIB");
  EXPECT_EQ(t.RFC3339Nano(), "2017-03-05T15:07:09.5+07:00");
  EXPECT_EQ(t.String(), "2017-03-05 15:07:09.5 +0700 WIB");
  EXPECT_EQ(Time::Date(2017, 3, 5, 15, 7, 9, 0, -3600, "").String(), "2017-03-05 15:07:09 -0100 -0100");
  Time back;
  ASSERT_TRUE(Time::ParseRFC3339("2017-03-05T15:07:09.5+07:00", &back));
  EXPECT_TRUE(back.Equal(t));
  EXPECT_EQ(back.Offset(), 7 * 3600);
}

// The RFC 3339 form at the edges of its fields: the zero time, one nanosecond, a negative offset with
// minutes, the last instant of year 9999, and years past four digits or before year 0 (the general form).
TEST(Time, RFC3339NanoEdges) {
  struct Case {
    Time t;
    const char* want;
  } cases[] = {
      {Time(), "0001-01-01T00:00:00Z"},
      {Time::Date(2024, 2, 29, 23, 59, 59, 1), "2024-02-29T23:59:59.000000001Z"},
      {Time::Date(2024, 2, 29, 0, 0, 0, 120000000, -(3 * 3600 + 30 * 60), ""), "2024-02-29T00:00:00.12-03:30"},
      {Time::Date(9999, 12, 31, 23, 59, 59, 999999999), "9999-12-31T23:59:59.999999999Z"},
      {Time::Date(12345, 6, 7, 8, 9, 10), "12345-06-07T08:09:10Z"},
      {Time::Date(-1, 1, 1), "-001-01-01T00:00:00Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.t.RFC3339Nano(), c.want);
    char buf[Time::kRFC3339NanoRoom];
    EXPECT_EQ(std::string(buf, c.t.FormatRFC3339Nano(buf)), c.want);
  }
}

TEST(Duration, Texts) {
  struct Case {
    int64_t ns;
    const char* want;
  } cases[] = {
      {0, "0s"},
      {999, "999ns"},
      {1500, "1.5\xC2\xB5s"},
      {2 * Duration::Millisecond, "2ms"},
      {2500 * Duration::Millisecond, "2.5s"},
      {90 * Duration::Second, "1m30s"},
      {2 * Duration::Hour, "2h0m0s"},
      {-90 * Duration::Second, "-1m30s"},
  };
  for (const auto& c : cases) EXPECT_EQ(DurationText(Duration{c.ns}), c.want) << c.ns;
}

}  // namespace
}  // namespace toolkit
