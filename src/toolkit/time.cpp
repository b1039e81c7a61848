#include "toolkit/time.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>

namespace toolkit {

int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

static bool IsLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

bool IsValidDate(int year, int month, int day) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return false;
  int max = kDays[month - 1] + (month == 2 && IsLeap(year) ? 1 : 0);
  return day <= max;
}

static int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

Time Time::Unix(int64_t sec, int64_t nsec) {
  Time t;
  sec += FloorDiv(nsec, 1000000000LL);
  nsec -= FloorDiv(nsec, 1000000000LL) * 1000000000LL;
  t.sec_ = sec;
  t.nsec_ = static_cast<int32_t>(nsec);
  return t;
}

Time Time::UnixMilli(int64_t ms) { return Unix(FloorDiv(ms, 1000), (ms - FloorDiv(ms, 1000) * 1000) * 1000000); }

Time Time::Now() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
  return Unix(0, ns).Local();
}

Time Time::NowUTC() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  return Unix(0, std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()).UTC();
}

namespace {

// The local zone of the days Local() met, kept per thread: localtime_r takes the C library's zone lock on
// every call, which decoding many dates on several threads waits on. A day (UTC) is kept only when both
// its ends show the same offset and abbreviation as the instant asked (no zone changes twice within a
// day; a day holding a change is looked up every time), and only under the zone the process had when
// it was kept (what tzset sets), so a change of TZ followed by tzset empties what was kept.
struct ZoneDay {
  int64_t day = std::numeric_limits<int64_t>::min();
  int32_t offset = 0;
  char abbr[8] = {};
};
struct ZoneDays {
  long zone = 0;
  int daylight = 0;
  const char* names[2] = {nullptr, nullptr};
  ZoneDay days[2048];
  bool SameZone() const {
    return zone == ::timezone && daylight == ::daylight && names[0] == ::tzname[0] && names[1] == ::tzname[1];
  }
};

bool SameZoneName(const char* a, const char* b) { return std::strcmp(a ? a : "", b ? b : "") == 0; }

}  // namespace

Time Time::Local() const {
  constexpr int64_t kDay = 86400;
  const int64_t day = FloorDiv(sec_, kDay);
  thread_local ZoneDays kept;
  ZoneDay& d = kept.days[static_cast<uint64_t>(day) % (sizeof kept.days / sizeof kept.days[0])];
  if (d.day == day && kept.SameZone()) return In(d.offset, d.abbr);
  time_t s = static_cast<time_t>(sec_);
  struct tm tmv;
  if (localtime_r(&s, &tmv) == nullptr) return UTC();
  const char* abbr = tmv.tm_zone ? tmv.tm_zone : "";
  const time_t first = static_cast<time_t>(day * kDay), last = first + kDay - 1;
  struct tm a, b;
  if (std::strlen(abbr) < sizeof d.abbr && localtime_r(&first, &a) != nullptr && localtime_r(&last, &b) != nullptr &&
      a.tm_gmtoff == tmv.tm_gmtoff && b.tm_gmtoff == tmv.tm_gmtoff && SameZoneName(a.tm_zone, abbr) &&
      SameZoneName(b.tm_zone, abbr)) {
    if (!kept.SameZone()) {
      for (ZoneDay& other : kept.days) other.day = std::numeric_limits<int64_t>::min();
      kept.zone = ::timezone;
      kept.daylight = ::daylight;
      kept.names[0] = ::tzname[0];
      kept.names[1] = ::tzname[1];
    }
    d.day = day;
    d.offset = static_cast<int32_t>(tmv.tm_gmtoff);
    std::memset(d.abbr, 0, sizeof d.abbr);
    std::memcpy(d.abbr, abbr, std::strlen(abbr));
  }
  return In(static_cast<int>(tmv.tm_gmtoff), abbr);
}

bool LocalZoneOffset(std::string_view abbr, int64_t nearUnix, int* offset) {
  if (abbr.empty()) return false;
  // Standard and daylight time lie within half a year of any instant.
  static const int64_t kProbe[] = {0, -91 * 86400LL, 91 * 86400LL, -182 * 86400LL, 182 * 86400LL};
  for (int64_t delta : kProbe) {
    time_t s = static_cast<time_t>(nearUnix + delta);
    struct tm tmv;
    if (localtime_r(&s, &tmv) == nullptr || tmv.tm_zone == nullptr) continue;
    if (abbr == tmv.tm_zone) {
      *offset = static_cast<int>(tmv.tm_gmtoff);
      return true;
    }
  }
  return false;
}

Time Time::Date(int year, int month, int day, int hour, int minute, int second, int nsec, int offset,
                std::string_view abbr) {
  int64_t m0 = static_cast<int64_t>(month) - 1;
  int64_t y = year + FloorDiv(m0, 12);
  m0 -= FloorDiv(m0, 12) * 12;
  int64_t days = DaysFromCivil(y, static_cast<unsigned>(m0 + 1), 1) + (day - 1);
  int64_t secs = days * 86400 + static_cast<int64_t>(hour) * 3600 + static_cast<int64_t>(minute) * 60 + second - offset;
  Time t = Unix(secs, nsec);
  return t.In(offset, abbr);
}

Time Time::In(int offset, std::string_view abbr) const {
  Time t = *this;
  t.offset_ = offset;
  t.abbr_.fill(0);
  std::memcpy(t.abbr_.data(), abbr.data(), std::min<size_t>(abbr.size(), t.abbr_.size() - 1));
  return t;
}

CivilTime Time::Civil() const {
  int64_t local = sec_ + offset_;
  int64_t days = FloorDiv(local, 86400);
  int64_t rem = local - days * 86400;
  CivilTime c;
  int64_t y;
  unsigned m, d;
  CivilFromDays(days, &y, &m, &d);
  c.year = static_cast<int>(y);
  c.month = static_cast<int>(m);
  c.day = static_cast<int>(d);
  c.hour = static_cast<int>(rem / 3600);
  c.minute = static_cast<int>(rem % 3600 / 60);
  c.second = static_cast<int>(rem % 60);
  c.nanosecond = nsec_;
  int64_t wd = (days + 4) % 7;  // 1970-01-01 was a Thursday
  c.weekday = static_cast<int>(wd < 0 ? wd + 7 : wd);
  c.yday = static_cast<int>(days - DaysFromCivil(y, 1, 1) + 1);
  return c;
}

Time Time::Add(Duration d) const {
  Time t = Unix(sec_, static_cast<int64_t>(nsec_) + d.ns);
  t.offset_ = offset_;
  t.abbr_ = abbr_;
  return t;
}

Time Time::AddDate(int years, int months, int days) const {
  CivilTime c = Civil();
  Time t = Date(c.year + years, c.month + months, c.day + days, c.hour, c.minute, c.second, c.nanosecond,
                offset_, Abbr());
  return t;
}

Duration Time::Sub(const Time& o) const {
  // Times further apart than a Duration holds (about 292 years) give its largest or smallest value.
  int64_t secs = 0, ns = 0, out = 0;
  if (__builtin_sub_overflow(sec_, o.sec_, &secs) || __builtin_mul_overflow(secs, 1000000000LL, &ns) ||
      __builtin_add_overflow(ns, static_cast<int64_t>(nsec_ - o.nsec_), &out))
    return Duration{sec_ < o.sec_ ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max()};
  return Duration{out};
}

static void AppendFraction(std::string& out, int32_t nsec, int maxDigits) {
  if (nsec == 0) return;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%09d", nsec);
  int n = maxDigits;
  while (n > 0 && buf[n - 1] == '0') --n;
  if (n == 0) return;
  out += '.';
  out.append(buf, n);
}

static void AppendOffset(std::string& out, int32_t offset, bool colon) {
  char sign = offset < 0 ? '-' : '+';
  int a = offset < 0 ? -offset : offset;
  char buf[16];
  if (colon)
    std::snprintf(buf, sizeof buf, "%c%02d:%02d", sign, a / 3600, a % 3600 / 60);
  else
    std::snprintf(buf, sizeof buf, "%c%02d%02d", sign, a / 3600, a % 3600 / 60);
  out += buf;
}

static char* PutDigits(char* p, unsigned v, int n) {
  for (int i = n - 1; i >= 0; --i, v /= 10) p[i] = static_cast<char>('0' + v % 10);
  return p + n;
}

size_t Time::FormatRFC3339Nano(char* out) const {
  CivilTime c = Civil();
  const int offsetAbs = offset_ < 0 ? -offset_ : offset_;
  if (c.year < 0 || c.year > 9999 || offsetAbs / 3600 > 99) {
    // Years of more than four digits, before year 0 or offsets of 100 hours and more: the general form.
    char buf[kRFC3339NanoRoom];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute,
                  c.second);
    std::string text = buf;
    AppendFraction(text, nsec_, 9);
    if (offset_ == 0)
      text += 'Z';
    else
      AppendOffset(text, offset_, true);
    size_t n = std::min(text.size(), kRFC3339NanoRoom);
    std::memcpy(out, text.data(), n);
    return n;
  }
  char* p = PutDigits(out, static_cast<unsigned>(c.year), 4);
  *p++ = '-';
  p = PutDigits(p, static_cast<unsigned>(c.month), 2);
  *p++ = '-';
  p = PutDigits(p, static_cast<unsigned>(c.day), 2);
  *p++ = 'T';
  p = PutDigits(p, static_cast<unsigned>(c.hour), 2);
  *p++ = ':';
  p = PutDigits(p, static_cast<unsigned>(c.minute), 2);
  *p++ = ':';
  p = PutDigits(p, static_cast<unsigned>(c.second), 2);
  if (nsec_ != 0) {
    char frac[9];
    PutDigits(frac, static_cast<unsigned>(nsec_), 9);
    int n = 9;
    while (n > 0 && frac[n - 1] == '0') --n;
    *p++ = '.';
    std::memcpy(p, frac, static_cast<size_t>(n));
    p += n;
  }
  if (offset_ == 0) {
    *p++ = 'Z';
  } else {
    *p++ = offset_ < 0 ? '-' : '+';
    p = PutDigits(p, static_cast<unsigned>(offsetAbs / 3600), 2);
    *p++ = ':';
    p = PutDigits(p, static_cast<unsigned>(offsetAbs % 3600 / 60), 2);
  }
  return static_cast<size_t>(p - out);
}

std::string Time::RFC3339Nano() const {
  char buf[kRFC3339NanoRoom];
  return std::string(buf, FormatRFC3339Nano(buf));
}

std::string Time::String() const {
  CivilTime c = Civil();
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute,
                c.second);
  std::string out = buf;
  AppendFraction(out, nsec_, 9);
  out += ' ';
  AppendOffset(out, offset_, false);
  out += ' ';
  if (!Abbr().empty())
    out += Abbr();
  else
    AppendOffset(out, offset_, false);
  return out;
}

static bool Digits(std::string_view s, size_t pos, size_t n, int* out) {
  if (pos + n > s.size()) return false;
  int v = 0;
  for (size_t i = 0; i < n; ++i) {
    char ch = s[pos + i];
    if (ch < '0' || ch > '9') return false;
    v = v * 10 + (ch - '0');
  }
  *out = v;
  return true;
}

bool Time::ParseRFC3339(std::string_view s, Time* out) {
  int y, mo, d, h, mi, se;
  if (!Digits(s, 0, 4, &y) || s.size() < 19 || s[4] != '-' || !Digits(s, 5, 2, &mo) || s[7] != '-' ||
      !Digits(s, 8, 2, &d) || (s[10] != 'T' && s[10] != 't') || !Digits(s, 11, 2, &h) || s[13] != ':' ||
      !Digits(s, 14, 2, &mi) || s[16] != ':' || !Digits(s, 17, 2, &se))
    return false;
  if (!IsValidDate(y, mo, d) || h > 23 || mi > 59 || se > 59) return false;
  size_t pos = 19;
  int64_t nsec = 0;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    size_t start = pos;
    int64_t scale = 100000000;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      if (scale > 0) nsec += (s[pos] - '0') * scale;
      scale /= 10;
      ++pos;
    }
    if (pos == start) return false;
  }
  if (pos >= s.size()) return false;
  int offset = 0;
  std::string_view abbr;
  if (s[pos] == 'Z' || s[pos] == 'z') {
    ++pos;
    abbr = "UTC";
  } else if (s[pos] == '+' || s[pos] == '-') {
    int oh, om;
    if (!Digits(s, pos + 1, 2, &oh) || pos + 3 >= s.size() || s[pos + 3] != ':' || !Digits(s, pos + 4, 2, &om))
      return false;
    if (oh > 23 || om > 59) return false;
    offset = (oh * 3600 + om * 60) * (s[pos] == '-' ? -1 : 1);
    pos += 6;
    abbr = offset == 0 ? "UTC" : "";
  } else {
    return false;
  }
  if (pos != s.size()) return false;
  *out = Date(y, mo, d, h, mi, se, static_cast<int>(nsec), offset, abbr);
  return true;
}

static std::string FormatFrac(uint64_t whole, uint64_t frac, int digits) {
  // frac holds `digits` decimal digits; trailing zeros and a bare point are dropped.
  std::string out = std::to_string(whole);
  if (frac == 0) return out;
  char buf[24];
  std::snprintf(buf, sizeof buf, "%0*llu", digits, static_cast<unsigned long long>(frac));
  int n = digits;
  while (n > 0 && buf[n - 1] == '0') --n;
  out += '.';
  out.append(buf, n);
  return out;
}

std::string DurationText(Duration d) {
  if (d.ns == 0) return "0s";
  bool neg = d.ns < 0;
  uint64_t u = neg ? 0 - static_cast<uint64_t>(d.ns) : static_cast<uint64_t>(d.ns);
  std::string out;
  if (u < 1000000000ULL) {
    if (u < 1000ULL)
      out = std::to_string(u) + "ns";
    else if (u < 1000000ULL)
      out = FormatFrac(u / 1000, u % 1000, 3) + "\xC2\xB5s";
    else
      out = FormatFrac(u / 1000000, u % 1000000, 6) + "ms";
  } else {
    uint64_t secs = u / 1000000000ULL, frac = u % 1000000000ULL;
    uint64_t h = secs / 3600, m = secs % 3600 / 60, s = secs % 60;
    if (h > 0) out += std::to_string(h) + "h";
    if (h > 0 || m > 0) out += std::to_string(m) + "m";
    out += FormatFrac(s, frac, 9) + "s";
  }
  return neg ? "-" + out : out;
}

}  // namespace toolkit
