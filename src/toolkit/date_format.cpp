#include "toolkit/date_format.h"

#include <cstdio>

namespace toolkit {

namespace {

struct TokenText {
  const char* text;
  DateToken token;
};

// The tokens in their order of replacement.
constexpr TokenText kTokens[] = {
    {"dd", DateToken::Day2},       {"d", DateToken::Day},           {"MMMM", DateToken::MonthLong},
    {"MMM", DateToken::MonthShort}, {"MM", DateToken::Month2},       {"M", DateToken::Month},
    {"YYYY", DateToken::Year4},    {"YY", DateToken::Year2},        {"hh", DateToken::Hour12_2},
    {"h", DateToken::Hour12},      {"HH", DateToken::Hour24_2},     {"mm", DateToken::Minute2},
    {"m", DateToken::Minute},      {"ss", DateToken::Second2},      {"s", DateToken::Second},
    {"A", DateToken::AmPm},        {"T", DateToken::Zone},          {"H", DateToken::Hour24},
};

constexpr const char* kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};

// Cuts every occurrence of `token` out of the literal items of `layout`.
void SplitOn(DateLayout& layout, std::string_view token, DateToken kind) {
  DateLayout out;
  out.reserve(layout.size());
  for (auto& item : layout) {
    if (item.token != DateToken::Literal) {
      out.push_back(std::move(item));
      continue;
    }
    std::string_view s = item.text;
    size_t pos = 0;
    while (true) {
      size_t hit = s.find(token, pos);
      if (hit == std::string_view::npos) break;
      if (hit > pos) out.push_back({DateToken::Literal, std::string(s.substr(pos, hit - pos))});
      out.push_back({kind, {}});
      pos = hit + token.size();
    }
    if (pos < s.size()) out.push_back({DateToken::Literal, std::string(s.substr(pos))});
  }
  layout = std::move(out);
}

void AppendNumber(std::string& out, int v, int width) {
  char buf[24];
  if (v < 0) {
    out += '-';
    v = -v;
  }
  std::snprintf(buf, sizeof buf, "%0*d", width, v);
  out += buf;
}

// Reads `n` (fixed) or one-or-two (not fixed) digits at `pos`.
bool ReadNumber(std::string_view s, size_t& pos, bool fixed, int width, int* out) {
  int v = 0;
  size_t i = 0;
  size_t max = fixed ? width : 2;
  while (i < max && pos + i < s.size() && s[pos + i] >= '0' && s[pos + i] <= '9') {
    v = v * 10 + (s[pos + i] - '0');
    ++i;
  }
  if (fixed ? i != max : i == 0) return false;
  pos += i;
  *out = v;
  return true;
}

bool EqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool ReadMonthName(std::string_view s, size_t& pos, bool shortName, int* month) {
  for (int i = 0; i < 12; ++i) {
    std::string_view name = kMonthNames[i];
    if (shortName) name = name.substr(0, 3);
    if (pos + name.size() <= s.size() && EqualFold(s.substr(pos, name.size()), name)) {
      pos += name.size();
      *month = i + 1;
      return true;
    }
  }
  return false;
}

struct ZoneRead {
  bool present = false;
  bool numeric = false;
  int offset = 0;
  std::string abbr;
};

// A zone is three to five upper-case letters (an abbreviation) or a sign and four digits.
bool ReadZone(std::string_view s, size_t& pos, ZoneRead* z) {
  if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    size_t p = pos + 1;
    int hh, mm;
    if (!ReadNumber(s, p, true, 2, &hh) || !ReadNumber(s, p, true, 2, &mm) || hh > 23 || mm > 59) return false;
    z->present = true;
    z->numeric = true;
    z->offset = (hh * 3600 + mm * 60) * (s[pos] == '-' ? -1 : 1);
    pos = p;
    return true;
  }
  size_t n = 0;
  while (pos + n < s.size() && s[pos + n] >= 'A' && s[pos + n] <= 'Z') ++n;
  if (n < 3 || n > 5) return false;
  z->present = true;
  z->abbr = std::string(s.substr(pos, n));
  pos += n;
  return true;
}

}  // namespace

DateLayout getFormatDate(std::string_view dateFormat) {
  std::string pattern(dateFormat);
  for (char& c : pattern)
    if (c == 'y') c = 'Y';
  DateLayout layout;
  if (!pattern.empty()) layout.push_back({DateToken::Literal, std::move(pattern)});
  for (const auto& t : kTokens) SplitOn(layout, t.text, t.token);
  return layout;
}

std::string FormatDateLayout(const Time& t, const DateLayout& layout) {
  const CivilTime c = t.Civil();
  const int h12 = c.hour % 12 == 0 ? 12 : c.hour % 12;
  std::string out;
  for (const auto& item : layout) {
    switch (item.token) {
      case DateToken::Literal: out += item.text; break;
      case DateToken::Day2: AppendNumber(out, c.day, 2); break;
      case DateToken::Day: AppendNumber(out, c.day, 1); break;
      case DateToken::MonthLong: out += kMonthNames[c.month - 1]; break;
      case DateToken::MonthShort: out.append(kMonthNames[c.month - 1], 3); break;
      case DateToken::Month2: AppendNumber(out, c.month, 2); break;
      case DateToken::Month: AppendNumber(out, c.month, 1); break;
      case DateToken::Year4: AppendNumber(out, c.year, 4); break;
      case DateToken::Year2: AppendNumber(out, (c.year % 100 + 100) % 100, 2); break;
      case DateToken::Hour12_2: AppendNumber(out, h12, 2); break;
      case DateToken::Hour12: AppendNumber(out, h12, 1); break;
      case DateToken::Hour24_2: AppendNumber(out, c.hour, 2); break;
      case DateToken::Hour24: AppendNumber(out, c.hour, 1); break;
      case DateToken::Minute2: AppendNumber(out, c.minute, 2); break;
      case DateToken::Minute: AppendNumber(out, c.minute, 1); break;
      case DateToken::Second2: AppendNumber(out, c.second, 2); break;
      case DateToken::Second: AppendNumber(out, c.second, 1); break;
      case DateToken::AmPm: out += c.hour >= 12 ? "PM" : "AM"; break;
      case DateToken::Zone:
        if (!t.Abbr().empty()) {
          out += t.Abbr();
        } else {
          int off = t.Offset();
          out += off < 0 ? '-' : '+';
          if (off < 0) off = -off;
          AppendNumber(out, off / 3600, 2);
          AppendNumber(out, off % 3600 / 60, 2);
        }
        break;
    }
  }
  return out;
}

Time ParseDateLayout(std::string_view s, const DateLayout& layout) {
  int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  int ampm = 0;  // 0 none, 1 AM, 2 PM
  ZoneRead zone;
  size_t pos = 0;
  for (const auto& item : layout) {
    bool ok = true;
    int v = 0;
    switch (item.token) {
      case DateToken::Literal:
        ok = s.substr(pos, item.text.size()) == item.text;
        if (ok) pos += item.text.size();
        break;
      case DateToken::Day2: ok = ReadNumber(s, pos, true, 2, &day); break;
      case DateToken::Day: ok = ReadNumber(s, pos, false, 2, &day); break;
      case DateToken::MonthLong: ok = ReadMonthName(s, pos, false, &month); break;
      case DateToken::MonthShort: ok = ReadMonthName(s, pos, true, &month); break;
      case DateToken::Month2:
      case DateToken::Month:
        ok = ReadNumber(s, pos, item.token == DateToken::Month2, 2, &v) && v >= 1 && v <= 12;
        month = v;
        break;
      case DateToken::Year4: ok = ReadNumber(s, pos, true, 4, &year); break;
      case DateToken::Year2:
        ok = ReadNumber(s, pos, true, 2, &v);
        year = v >= 69 ? 1900 + v : 2000 + v;
        break;
      case DateToken::Hour12_2:
      case DateToken::Hour12:
        ok = ReadNumber(s, pos, item.token == DateToken::Hour12_2, 2, &hour) && hour <= 12;
        break;
      case DateToken::Hour24_2:
      case DateToken::Hour24: ok = ReadNumber(s, pos, false, 2, &hour) && hour <= 23; break;
      case DateToken::Minute2:
      case DateToken::Minute:
        ok = ReadNumber(s, pos, item.token == DateToken::Minute2, 2, &minute) && minute <= 59;
        break;
      case DateToken::Second2:
      case DateToken::Second:
        ok = ReadNumber(s, pos, item.token == DateToken::Second2, 2, &second) && second <= 59;
        break;
      case DateToken::AmPm:
        if (s.substr(pos, 2) == "AM")
          ampm = 1;
        else if (s.substr(pos, 2) == "PM")
          ampm = 2;
        else
          ok = false;
        if (ok) pos += 2;
        break;
      case DateToken::Zone: ok = ReadZone(s, pos, &zone); break;
    }
    if (!ok) return Time();
  }
  if (pos != s.size()) return Time();
  if (ampm == 2 && hour < 12) hour += 12;
  if (ampm == 1 && hour == 12) hour = 0;
  if (!IsValidDate(year, month, day)) return Time();
  if (!zone.present) return Time::Date(year, month, day, hour, minute, second, 0, 0, "UTC");
  if (zone.numeric) return Time::Date(year, month, day, hour, minute, second, 0, zone.offset, "");
  if (zone.abbr == "UTC" || zone.abbr == "GMT")
    return Time::Date(year, month, day, hour, minute, second, 0, 0, zone.abbr);
  // An abbreviation of the process's local zone takes the offset the zone gives it; any other stands
  // for a zone of unknown offset, shown as UTC under its own name.
  int offset = 0;
  const int64_t approx = Time::Date(year, month, day, hour, minute, second).UnixSec();
  if (!LocalZoneOffset(zone.abbr, approx, &offset)) offset = 0;
  return Time::Date(year, month, day, hour, minute, second, 0, offset, zone.abbr);
}

std::string Date2String(const Time& t, std::string_view dateFormat) {
  if (dateFormat.empty()) dateFormat = kDefaultDateFormat;
  return FormatDateLayout(t, getFormatDate(dateFormat));
}

Time String2Date(std::string_view dateString, std::string_view dateFormat) {
  if (dateFormat.empty()) dateFormat = kDefaultDateFormat;
  return ParseDateLayout(dateString, getFormatDate(dateFormat));
}

}  // namespace toolkit
