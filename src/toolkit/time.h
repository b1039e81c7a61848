// toolkit::Time is an instant with the zone it is shown in; toolkit::Duration a span of nanoseconds.
//
// An instant is seconds since 1970-01-01T00:00:00Z plus nanoseconds (0..999,999,999). The zone is
// an offset east of UTC in seconds and an optional abbreviation ("UTC", "CET"); two Times are the
// same instant whatever their zones. The zero Time is year 1, January 1, 00:00:00 UTC, the value
// every failed date conversion yields. Time is a small value type; it is safe to copy across threads.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace toolkit {

struct Duration {
  int64_t ns = 0;
  static constexpr int64_t Nanosecond = 1, Microsecond = 1000, Millisecond = 1000000,
                           Second = 1000000000, Minute = 60 * Second, Hour = 60 * Minute;
  friend bool operator==(Duration a, Duration b) { return a.ns == b.ns; }
  friend auto operator<=>(Duration a, Duration b) { return a.ns <=> b.ns; }
};

struct CivilTime {
  int year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0, nanosecond = 0;
  int weekday = 1;  // 0 Sunday .. 6 Saturday
  int yday = 1;     // day of the year, 1..366
};

class Time {
 public:
  static constexpr int64_t kZeroUnix = -62135596800LL;  // 0001-01-01T00:00:00Z in Unix seconds

  Time() = default;  // the zero time
  // An instant from Unix seconds and nanoseconds, shown in UTC.
  static Time Unix(int64_t sec, int64_t nsec = 0);
  static Time UnixMilli(int64_t ms);
  // The current instant in the machine's local zone.
  static Time Now();
  // The current instant in UTC (no look-up of the local zone).
  static Time NowUTC();
  // A civil date and time in the zone with the given offset and abbreviation (UTC by default).
  // Fields out of range are normalised (month 13 is January of the next year).
  static Time Date(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                   int nsec = 0, int offset = 0, std::string_view abbr = "UTC");

  int64_t UnixSec() const { return sec_; }
  int32_t Nanos() const { return nsec_; }
  int64_t UnixNano() const { return sec_ * 1000000000LL + nsec_; }
  int64_t UnixMilliSec() const { return sec_ * 1000LL + nsec_ / 1000000; }
  int32_t Offset() const { return offset_; }
  // The zone abbreviation; empty when the zone has none.
  std::string_view Abbr() const { return std::string_view(abbr_.data()); }
  bool IsZero() const { return sec_ == kZeroUnix && nsec_ == 0; }

  // The civil fields as shown in this Time's zone.
  CivilTime Civil() const;
  int Year() const { return Civil().year; }
  int Month() const { return Civil().month; }
  int Day() const { return Civil().day; }

  // The same instant shown in another zone.
  Time In(int offset, std::string_view abbr) const;
  Time UTC() const { return In(0, "UTC"); }
  Time Local() const;

  Time Add(Duration d) const;
  Time AddDate(int years, int months, int days) const;
  Duration Sub(const Time& other) const;

  bool Before(const Time& o) const { return sec_ < o.sec_ || (sec_ == o.sec_ && nsec_ < o.nsec_); }
  bool After(const Time& o) const { return o.Before(*this); }
  bool Equal(const Time& o) const { return sec_ == o.sec_ && nsec_ == o.nsec_; }

  // RFC 3339 with up to nine fraction digits, trailing zeros dropped; "Z" for a zero offset.
  std::string RFC3339Nano() const;
  // The same text written at `out` (room for kRFC3339NanoRoom bytes); gives its length.
  static constexpr size_t kRFC3339NanoRoom = 64;
  size_t FormatRFC3339Nano(char* out) const;
  // The default text form: "2006-01-02 15:04:05.999999999 -0700 MST" (fraction only when not zero).
  std::string String() const;

  // Reads RFC 3339 (date "T" time, optional fraction, "Z" or a numeric offset).
  static bool ParseRFC3339(std::string_view text, Time* out);

  // Same instant and same zone.
  friend bool operator==(const Time& a, const Time& b) {
    return a.sec_ == b.sec_ && a.nsec_ == b.nsec_ && a.offset_ == b.offset_;
  }

 private:
  int64_t sec_ = kZeroUnix;
  int32_t nsec_ = 0;
  int32_t offset_ = 0;
  std::array<char, 8> abbr_{'U', 'T', 'C', 0, 0, 0, 0, 0};
};

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d);
void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d);
bool IsValidDate(int year, int month, int day);

// The offset (seconds east of UTC) that the process's local zone (TZ) gives the abbreviation `abbr`
// around the instant `nearUnix`; false when the local zone never uses that abbreviation then.
bool LocalZoneOffset(std::string_view abbr, int64_t nearUnix, int* offset);

// The duration text: "0s", "999ns", "1.5µs", "2ms", "2.5s", "1m30s", "2h0m0s".
std::string DurationText(Duration d);

}  // namespace toolkit
