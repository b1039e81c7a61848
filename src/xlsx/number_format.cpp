/*
 * Renders numbers, dates and text through spreadsheet format codes, and converts between times and
 * date serials. ParseCode splits a code at its semicolons, turns each section into tokens and
 * caches the result per thread. FormatNumber picks a section by condition or sign and passes it to
 * FormatDate or to FormatPlainNumber, which turns to FormatFraction when a slash follows a digit
 * placeholder. Non-finite values, and serials no date can show, fall back to General. The cache is
 * the only shared state, and a reference into it lasts only until a later ParseCode call on the
 * same thread clears it.
 */
#include "xlsx/number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

namespace xlsx {

namespace {

// Changes ASCII letters only and ignores the locale, so the bytes of UTF-8 characters pass through
// untouched.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

bool StartsNoCase(std::string_view text, size_t pos, std::string_view prefix) {
  // The size test comes first because substr throws when pos lies beyond the end.
  return text.size() >= pos + prefix.size() && EqualsNoCase(text.substr(pos, prefix.size()), prefix);
}

// ---- decimal digits of a value ----

// Digits of v >= 0 rounded half away from zero to `decimals` places on its 15 significant digits:
// the integer part without leading zeros (empty for zero) and exactly `decimals` fraction digits.
void Digits(double v, int decimals, std::string* int_part, std::string* frac_part) {
  int_part->clear();
  frac_part->clear();
  std::string digits;
  int point = 0;
  if (v > 0) {
    // Scientific form with 14 decimals has one digit, a point and 14 more digits, hence buf[0] and
    // then buf + 2. Cutting to 15 digits before the real rounding hides binary noise: 1.005 is
    // stored slightly low, but reads 1.00500000000000 here and rounds to 1.01 at two places.
    char buf[48];
    *std::to_chars(buf, buf + sizeof buf - 1, v, std::chars_format::scientific, 14).ptr = '\0';
    digits.push_back(buf[0]);
    const char* p = buf + 2;
    while (*p && *p != 'e') digits.push_back(*p++);
    int exp = (*p == 'e') ? std::atoi(p + 1) : 0;
    point = exp + 1;  // value = 0.digits x 10^point
    // The number of leading digits that survive rounding. Below zero, the value is less than a
    // tenth of the last place and vanishes. At zero, the first digit alone decides: 0.006 at two
    // places has point = -2, rounds up to a lone "1" with point = -1, and gives "01".
    int keep = point + decimals;
    if (keep < 0) {
      digits.clear();
    } else if (keep < static_cast<int>(digits.size())) {
      bool up = digits[keep] >= '5';
      digits.resize(keep);
      if (up) {
        int i = keep - 1;
        while (i >= 0 && digits[i] == '9') digits[i--] = '0';
        if (i >= 0) {
          digits[i]++;
        } else {
          // The carry ran through every kept digit: 9.99 at one place keeps "99", which turns to
          // "00" and then "100" with the point moved right, giving 10.0.
          digits.insert(digits.begin(), '1');
          point++;
        }
      }
    }
  }
  // Lay the digits out around the point.
  for (int i = 0; i < point; ++i) {
    char d = i < static_cast<int>(digits.size()) ? digits[i] : '0';
    if (int_part->empty() && d == '0') continue;
    int_part->push_back(d);
  }
  for (int i = 0; i < decimals; ++i) {
    // An index before the first digit or past the last one yields a zero, which supplies the zeros
    // after the point in 0.001 as well as the trailing ones.
    int idx = point + i;
    char d = (idx >= 0 && idx < static_cast<int>(digits.size())) ? digits[idx] : '0';
    frac_part->push_back(d);
  }
}

// Shows up to 15 significant digits, with an exponent for very large and very small values.
std::string General(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  // Negative zero also compares equal to 0, so it shows as "0" without a sign.
  if (v == 0) return "0";
  char buf[48];
  *std::to_chars(buf, buf + sizeof buf - 1, v, std::chars_format::general, 15).ptr = '\0';
  std::string s(buf);
  size_t e = s.find('e');
  double a = std::fabs(v);
  if (e == std::string::npos && (a >= 1e15 || a < 1e-5)) {
    std::snprintf(buf, sizeof buf, "%.14e", v);
    s = buf;
    e = s.find('e');
  }
  if (e == std::string::npos) return s;
  std::string mant = s.substr(0, e);
  if (mant.find('.') != std::string::npos) {
    while (!mant.empty() && mant.back() == '0') mant.pop_back();
    if (!mant.empty() && mant.back() == '.') mant.pop_back();
  }
  int exp = std::atoi(s.c_str() + e + 1);
  char eb[16];
  // The exponent has a sign and at least two digits: 1.5e-7 becomes "1.5E-07".
  std::snprintf(eb, sizeof eb, "E%c%02d", exp < 0 ? '-' : '+', std::abs(exp));
  return mant + eb;
}

// ---- format code tokens ----

enum class Tok { Lit, Digit, Point, Comma, Percent, Exp, Slash, At, Date, AmPm, Elapsed };

struct Token {
  Tok kind;
  std::string text;  // literal text, the placeholder char, the date token ("yyyy", "mm"), "E+"
};

// One semicolon-separated part of a code. is_date alone decides whether a number goes to
// FormatDate; the condition fields mean something only when has_condition is set.
struct Section {
  std::vector<Token> tokens;
  bool has_condition = false;
  std::string cond_op;
  double cond_value = 0;
  bool is_date = false;
  bool is_text = false;  // holds "@"
};

bool IsDateLetter(char c) {
  c = Lower(c);
  return c == 'y' || c == 'm' || c == 'd' || c == 'h' || c == 's' || c == 'e';
}

// Reads the section in one pass and has no failure result: an unclosed quote or bracket runs to
// the end, and unknown characters become literals.
Section ParseSection(std::string_view s) {
  Section sec;
  auto lit = [&](std::string t) {
    // Neighbouring literals are merged. In "# ?/16" the "1" and "6" are read one at a time, and
    // FormatFraction needs them as one token to see the fixed denominator.
    if (!sec.tokens.empty() && sec.tokens.back().kind == Tok::Lit) {
      sec.tokens.back().text += t;
    } else {
      sec.tokens.push_back(Token{Tok::Lit, std::move(t)});
    }
  };
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == '"') {
      size_t end = s.find('"', i + 1);
      if (end == std::string_view::npos) end = s.size();
      lit(std::string(s.substr(i + 1, end - i - 1)));
      i = end + 1;
    } else if (c == '\\') {
      if (i + 1 < s.size()) {
        // One UTF-8 character.
        size_t n = 1;
        unsigned char u = static_cast<unsigned char>(s[i + 1]);
        // The lead byte tells the length of the character. If the section ends early, substr takes
        // what is there and i moves past the end, which stops the loop.
        if (u >= 0xF0) n = 4; else if (u >= 0xE0) n = 3; else if (u >= 0xC0) n = 2;
        lit(std::string(s.substr(i + 1, n)));
        i += 1 + n;
      } else {
        i++;
      }
    } else if (c == '_') {
      // An underscore asks for a gap as wide as the next character, shown here as one blank. An
      // asterisk asks for that character to fill the cell width, which plain text does not have,
      // so both characters are dropped.
      lit(" ");
      i += 2;
    } else if (c == '*') {
      i += 2;
    } else if (c == '[') {
      size_t end = s.find(']', i);
      if (end == std::string_view::npos) end = s.size();
      std::string_view in = s.substr(i + 1, end - i - 1);
      i = end + 1;
      // Currency and locale, as in "[$€-407]": the part between "$" and the dash is shown.
      // "[$-409]" names only a locale and adds nothing.
      if (!in.empty() && in[0] == '$') {
        size_t dash = in.find('-');
        std::string_view cur = in.substr(1, dash == std::string_view::npos ? std::string_view::npos : dash - 1);
        if (!cur.empty()) lit(std::string(cur));
      } else if (!in.empty() && (in[0] == '<' || in[0] == '>' || in[0] == '=')) {
        size_t k = 0;
        while (k < in.size() && (in[k] == '<' || in[k] == '>' || in[k] == '=')) ++k;
        sec.has_condition = true;
        sec.cond_op = std::string(in.substr(0, k));
        // A condition such as "[>=100]" is stored as ">=" and 100. It adds no token, so it shows
        // nothing itself.
        sec.cond_value = std::atof(std::string(in.substr(k)).c_str());
      } else {
        bool elapsed = !in.empty();
        for (char ch : in) {
          char l = Lower(ch);
          if (l != 'h' && l != 'm' && l != 's') elapsed = false;
        }
        if (elapsed && in.size() <= 3) {
          for (char ch : in) {
            if (Lower(ch) != Lower(in[0])) elapsed = false;
          }
        }
        if (elapsed) {
          std::string t;
          for (char ch : in) t.push_back(Lower(ch));
          sec.tokens.push_back(Token{Tok::Elapsed, t});
          sec.is_date = true;
        }
        // Colours ("[Red]", "[Color 10]") and unknown brackets show nothing.
      }
    } else if (c == '0' || c == '#' || c == '?') {
      sec.tokens.push_back(Token{Tok::Digit, std::string(1, c)});
      i++;
    } else if (c == '.') {
      sec.tokens.push_back(Token{Tok::Point, "."});
      i++;
    } else if (c == ',') {
      sec.tokens.push_back(Token{Tok::Comma, ","});
      i++;
    } else if (c == '%') {
      sec.tokens.push_back(Token{Tok::Percent, "%"});
      i++;
    } else if ((c == 'E' || c == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) {
      // This test must come before the date letters, where an "e" without a sign after it means
      // the year.
      sec.tokens.push_back(Token{Tok::Exp, std::string(s.substr(i, 2))});
      i += 2;
    } else if (c == '/') {
      sec.tokens.push_back(Token{Tok::Slash, "/"});
      i++;
    } else if (c == '@') {
      sec.tokens.push_back(Token{Tok::At, "@"});
      sec.is_text = true;
      i++;
    } else if (StartsNoCase(s, i, "AM/PM")) {
      sec.tokens.push_back(Token{Tok::AmPm, std::string(s.substr(i, 5))});
      sec.is_date = true;
      i += 5;
    } else if (StartsNoCase(s, i, "A/P")) {
      sec.tokens.push_back(Token{Tok::AmPm, std::string(s.substr(i, 3))});
      sec.is_date = true;
      i += 3;
    } else if (IsDateLetter(c)) {
      size_t j = i;
      while (j < s.size() && Lower(s[j]) == Lower(c)) ++j;
      // A run of one letter is one token, lowercased, and its length later picks the style. A run
      // of "e" of any length becomes the four-letter year.
      std::string t(j - i, Lower(c));
      if (t[0] == 'e') t = "yyyy";
      sec.tokens.push_back(Token{Tok::Date, t});
      sec.is_date = true;
      i = j;
    } else if (Lower(c) == 'g' && StartsNoCase(s, i, "General")) {
      // A marker, not text to show: FormatPlainNumber replaces a literal equal to it with the
      // value in General form, and FormatText replaces it with the cell's text.
      sec.tokens.push_back(Token{Tok::Lit, "\x01general"});
      i += 7;
    } else {
      // One UTF-8 character as literal text.
      size_t n = 1;
      unsigned char u = static_cast<unsigned char>(c);
      if (u >= 0xF0) n = 4; else if (u >= 0xE0) n = 3; else if (u >= 0xC0) n = 2;
      lit(std::string(s.substr(i, n)));
      i += n;
    }
  }
  return sec;
}

// Cuts only at semicolons outside quotes and brackets and not escaped, so its skipping has to
// agree with how ParseSection reads those. The last piece is always added, so even a code without
// a semicolon gives one section, and FormatNumber can rely on a first one.
std::vector<std::string_view> SplitSections(std::string_view code) {
  std::vector<std::string_view> out;
  size_t start = 0;
  bool quote = false, bracket = false;
  for (size_t i = 0; i < code.size(); ++i) {
    char c = code[i];
    if (quote) {
      if (c == '"') quote = false;
    } else if (bracket) {
      if (c == ']') bracket = false;
    } else if (c == '"') {
      quote = true;
    } else if (c == '[') {
      bracket = true;
    } else if (c == '\\' || c == '_' || c == '*') {
      ++i;
    } else if (c == ';') {
      out.push_back(code.substr(start, i - start));
      start = i + 1;
    }
  }
  out.push_back(code.substr(start));
  return out;
}

bool CondHolds(const Section& s, double v) {
  const std::string& op = s.cond_op;
  if (op == "<") return v < s.cond_value;
  if (op == "<=") return v <= s.cond_value;
  if (op == ">") return v > s.cond_value;
  if (op == ">=") return v >= s.cond_value;
  if (op == "<>") return v != s.cond_value;
  // Reached for "=" and for any operator not listed above.
  return v == s.cond_value;
}

// ---- dates ----

const char* kMonths[] = {"January", "February", "March", "April", "May", "June", "July",
                         "August", "September", "October", "November", "December"};
// Sunday comes first because SplitSerial numbers weekdays from Sunday as 0.
const char* kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

struct Parts {
  int64_t year = 1900;
  int month = 1, day = 0, weekday = 0;
  int64_t days = 0;  // whole days of the serial (for elapsed time)
  int hour = 0, minute = 0, second = 0;
  int64_t frac = 0;  // fraction of the second in units of 10^-frac_digits
};

// Splits a serial rounded to 10^-frac_digits seconds; false for serials no date can show.
bool SplitSerial(double serial, bool date1904, int frac_digits, Parts* p) {
  // Written as a negated comparison so that NaN is refused too. The upper bound is the end of 31
  // December 9999 in the 1900 system.
  if (!(serial >= 0) || serial > 2958465.99999999) return false;
  int64_t scale = 1;
  for (int i = 0; i < frac_digits; ++i) scale *= 10;
  const int64_t per_day = 86400 * scale;
  // Rounding once, in the smallest unit shown, lets a carry reach every field: 0.99999999 shown in
  // whole seconds becomes day 1 at 0:00:00 and not 23:59:60.
  auto units = static_cast<int64_t>(std::llround(serial * static_cast<double>(per_day)));
  int64_t days = units / per_day;
  int64_t rest = units % per_day;
  p->days = days;
  p->frac = rest % scale;
  int64_t secs = rest / scale;
  p->hour = static_cast<int>(secs / 3600);
  p->minute = static_cast<int>(secs / 60 % 60);
  p->second = static_cast<int>(secs % 60);
  if (date1904) {
    int64_t z = days + toolkit::DaysFromCivil(1904, 1, 1);
    int64_t y; unsigned m, d;
    toolkit::CivilFromDays(z, &y, &m, &d);
    p->year = y; p->month = static_cast<int>(m); p->day = static_cast<int>(d);
    // Day 0 of the 1904 system was a Friday, index 5 in kDays.
    p->weekday = static_cast<int>((days + 5) % 7);
    return true;
  }
  // The 1900 system counts a 29 February 1900 that did not exist. The weekday is right from serial
  // 61, a Thursday, onwards; before that day it follows the spreadsheet convention, so serial 1
  // shows as Sunday.
  p->weekday = static_cast<int>((days + 6) % 7);
  // Serial 0 shows as day 0 of January 1900, which times without a date rely on; no calendar
  // routine could return it.
  if (days == 0) {
    p->year = 1900; p->month = 1; p->day = 0;
  } else if (days == 60) {
    p->year = 1900; p->month = 2; p->day = 29;
  } else {
    // The starting day moves by one to step over the invented day: 59 days after 31 December 1899
    // is 28 February 1900, and 61 days after 30 December is 1 March.
    int64_t z = days + toolkit::DaysFromCivil(1899, 12, days < 60 ? 31 : 30);
    int64_t y; unsigned m, d;
    toolkit::CivilFromDays(z, &y, &m, &d);
    p->year = y; p->month = static_cast<int>(m); p->day = static_cast<int>(d);
  }
  return true;
}

std::string Pad2(int64_t v) {
  char b[24];
  std::snprintf(b, sizeof b, "%02lld", static_cast<long long>(v));
  return b;
}

// Works in three passes. The first finds AM/PM and the digits of the second's fraction, because
// both affect tokens that stand before them; the next tells minutes from months; the last writes.
// On false nothing has been added to *out.
bool FormatDate(const Section& sec, double value, bool date1904, std::string* out) {
  const auto& t = sec.tokens;
  bool ampm = false;
  int frac_digits = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i].kind == Tok::AmPm) ampm = true;
    if (t[i].kind == Tok::Point && i > 0 && (t[i - 1].kind == Tok::Date || t[i - 1].kind == Tok::Elapsed) &&
        (t[i - 1].text[0] == 's')) {
      int n = 0;
      // At most three digits, which is milliseconds. A fourth "0" in the code is then written as a
      // plain zero by the digit case below.
      for (size_t j = i + 1; j < t.size() && t[j].kind == Tok::Digit && t[j].text == "0"; ++j) ++n;
      frac_digits = std::max(frac_digits, std::min(n, 3));
    }
  }
  Parts p;
  if (!SplitSerial(value, date1904, frac_digits, &p)) return false;
  // Month or minute: "m" and "mm" are minutes right after an hour or right before a second.
  std::vector<bool> minute(t.size(), false);
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i].kind != Tok::Date || t[i].text[0] != 'm' || t[i].text.size() > 2) continue;
    // Looks past literals and separators to the nearest date token on each side. In "m/d/yy h:mm"
    // the first "m" has "d" after it and stays a month, while "mm" has "h" before it and is
    // minutes. An elapsed "[h]" counts as an hour here.
    for (size_t j = i; j-- > 0;) {
      if (t[j].kind == Tok::Date || t[j].kind == Tok::Elapsed) {
        if (t[j].text[0] == 'h') minute[i] = true;
        break;
      }
    }
    for (size_t j = i + 1; j < t.size(); ++j) {
      if (t[j].kind == Tok::Date || t[j].kind == Tok::Elapsed) {
        if (t[j].text[0] == 's') minute[i] = true;
        break;
      }
    }
  }
  std::string& o = *out;
  for (size_t i = 0; i < t.size(); ++i) {
    const Token& k = t[i];
    switch (k.kind) {
      case Tok::Date: {
        size_t n = k.text.size();
        switch (k.text[0]) {
          case 'y':
            if (n <= 2) o += Pad2(p.year % 100); else o += std::to_string(p.year);
            break;
          case 'm':
            if (minute[i]) {
              o += n == 1 ? std::to_string(p.minute) : Pad2(p.minute);
            } else if (n == 1) {
              o += std::to_string(p.month);
            } else if (n == 2) {
              o += Pad2(p.month);
            } else if (n == 3) {
              o += std::string(kMonths[p.month - 1]).substr(0, 3);
            } else if (n == 4) {
              o += kMonths[p.month - 1];
            } else {
              o += kMonths[p.month - 1][0];
            }
            break;
          case 'd':
            if (n == 1) o += std::to_string(p.day);
            else if (n == 2) o += Pad2(p.day);
            else if (n == 3) o += std::string(kDays[p.weekday]).substr(0, 3);
            else o += kDays[p.weekday];
            break;
          case 'h': {
            int h = p.hour;
            // On the 12-hour clock 15 becomes 3, and both 0 and 12 show as 12.
            if (ampm) { h %= 12; if (h == 0) h = 12; }
            o += n == 1 ? std::to_string(h) : Pad2(h);
            break;
          }
          case 's':
            o += n == 1 ? std::to_string(p.second) : Pad2(p.second);
            break;
        }
        break;
      }
      case Tok::Elapsed: {
        // Each elapsed unit includes the larger ones: serial 1.125 is 27 for "[h]" and 1620 for
        // "[m]".
        int64_t total_h = p.days * 24 + p.hour;
        int64_t v = k.text[0] == 'h' ? total_h : k.text[0] == 'm' ? total_h * 60 + p.minute
                                                                  : (total_h * 60 + p.minute) * 60 + p.second;
        o += k.text.size() >= 2 ? Pad2(v) : std::to_string(v);
        break;
      }
      case Tok::AmPm: {
        bool pm = p.hour >= 12;
        if (k.text.size() == 5) {
          bool lower = k.text[0] == 'a' || k.text[0] == 'A' ? (k.text[0] == 'a') : false;
          o += lower ? (pm ? "pm" : "am") : (pm ? "PM" : "AM");
        } else {
          bool lower = k.text[0] == 'a';
          o += lower ? (pm ? "p" : "a") : (pm ? "P" : "A");
        }
        break;
      }
      case Tok::Point:
        if (i > 0 && (t[i - 1].kind == Tok::Date || t[i - 1].kind == Tok::Elapsed) && t[i - 1].text[0] == 's' &&
            frac_digits > 0) {
          // The fraction is a count of units, so it needs its leading zeros back: 5 thousandths of
          // a second become ".005".
          std::string f = std::to_string(p.frac);
          while (static_cast<int>(f.size()) < frac_digits) f.insert(f.begin(), '0');
          o += "." + f;
          size_t j = i + 1;
          int n = 0;
          while (j < t.size() && t[j].kind == Tok::Digit && t[j].text == "0" && n < frac_digits) { ++j; ++n; }
          // The zeros just consumed must not be written again; the loop's own increment then moves
          // to the token after them.
          i = j - 1;
        } else {
          o += ".";
        }
        break;
      case Tok::Lit:
        if (k.text != "\x01general") o += k.text;
        break;
      // In a date these characters carry no numeric meaning and appear as written, like the
      // slashes of "m/d/yy".
      case Tok::Digit:
      case Tok::Comma:
      case Tok::Percent:
      case Tok::Slash:
      case Tok::Exp:
        o += k.text;
        break;
      case Tok::At:
        break;
    }
  }
  return true;
}

// ---- numbers ----

std::string Group(const std::string& digits) {
  std::string out;
  int n = static_cast<int>(digits.size());
  for (int i = 0; i < n; ++i) {
    out.push_back(digits[i]);
    // A comma goes in wherever a multiple of three digits is still to come, so "1234567" becomes
    // "1,234,567".
    int left = n - 1 - i;
    if (left > 0 && left % 3 == 0) out.push_back(',');
  }
  return out;
}

// Fills integer placeholders right to left with `s`; the leftmost placeholder takes the rest.
std::vector<std::string> FillInteger(const std::vector<char>& ph, const std::string& s) {
  std::vector<std::string> out(ph.size());
  int k = static_cast<int>(ph.size());
  int len = static_cast<int>(s.size());
  for (int i = k - 1; i >= 0; --i) {
    // Each placeholder gets its own string so that literals can stand between digits, as in
    // "000-0000". With three placeholders, "12345" fills "123", "4" and "5"; when digits run
    // short, "0" shows a zero, "?" a blank and "#" nothing.
    int idx = len - (k - i);
    if (idx >= 0) {
      out[i] = std::string(1, s[idx]);
    } else if (ph[i] == '0') {
      out[i].push_back('0');
    } else if (ph[i] == '?') {
      out[i].push_back(' ');
    }
    if (i == 0 && len - k > 0) out[0] = s.substr(0, len - k) + out[0];
  }
  return out;
}

// Expects v without its sign and a slash among the tokens, both ensured by the callers. With no
// whole-number placeholder the entire value goes into the fraction, so 2.5 under "?/?" gives
// "5/2".
std::string FormatFraction(const Section& sec, double v) {
  // Pattern: [whole placeholders] literal [numerator placeholders] / [denominator placeholders or digits].
  const auto& t = sec.tokens;
  size_t slash = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i].kind == Tok::Slash) { slash = i; break; }
  }
  size_t num_start = slash;
  while (num_start > 0 && t[num_start - 1].kind == Tok::Digit) --num_start;
  // A placeholder to the left of the numerator's run asks for the whole number to be split off.
  bool has_whole = false;
  for (size_t i = 0; i < num_start; ++i) {
    if (t[i].kind == Tok::Digit) has_whole = true;
  }
  int den_ph = 0;
  std::string den_fixed;
  size_t after = slash + 1;
  while (after < t.size() && t[after].kind == Tok::Digit) { den_ph++; after++; }
  if (den_ph == 0 && after < t.size() && t[after].kind == Tok::Lit) {
    size_t k = 0;
    while (k < t[after].text.size() && t[after].text[k] >= '0' && t[after].text[k] <= '9') ++k;
    den_fixed = t[after].text.substr(0, k);
  }
  double whole = has_whole ? std::floor(v) : 0;
  double frac = v - whole;
  int64_t num = 0, den = 1;
  if (!den_fixed.empty()) {
    den = std::max<int64_t>(1, std::atoll(den_fixed.c_str()));
    // With the fixed denominator of "# ?/16", 2.3 leaves 0.3, and 4.8 sixteenths round to "2
    // 5/16".
    num = std::llround(frac * static_cast<double>(den));
  } else {
    int64_t max_den = 1;
    for (int i = 0; i < std::max(den_ph, 1); ++i) max_den *= 10;
    // One placeholder allows denominators up to 9, two up to 99, and so on.
    max_den -= 1;
    double best = 2;
    for (int64_t d = 1; d <= max_den; ++d) {
      int64_t n = std::llround(frac * static_cast<double>(d));
      double err = std::fabs(frac - static_cast<double>(n) / static_cast<double>(d));
      // A later denominator must be better by a clear margin, so the smallest one wins: 0.5 gives
      // 1/2 and not 2/4.
      if (err < best - 1e-12) { best = err; num = n; den = d; }
    }
  }
  // The fraction rounded up to a whole: 2.999 under "# ?/?" finds 1/1 and becomes 3.
  if (has_whole && num == den) { whole += 1; num = 0; }
  std::string out;
  for (size_t i = 0; i < num_start; ++i) {
    if (t[i].kind == Tok::Lit) out += t[i].text;
  }
  std::string prefix = out;
  out.clear();
  // A zero whole part is left out unless the fraction is zero too: 0.5 shows "1/2" and 0 shows
  // "0".
  if (has_whole && (whole != 0 || num == 0)) out += std::to_string(static_cast<int64_t>(whole));
  if (num != 0 || !has_whole) {
    if (!out.empty()) out += " ";
    out += std::to_string(num) + "/" + std::to_string(den);
  }
  std::string suffix;
  for (size_t i = after; i < t.size(); ++i) {
    if (t[i].kind == Tok::Lit && !(i == after && !den_fixed.empty())) suffix += t[i].text;
    // The literal after the slash begins with the fixed denominator, which is already in the
    // output, so only the rest of it is added.
    if (i == after && !den_fixed.empty()) suffix += t[i].text.substr(den_fixed.size());
  }
  // Trim the separating blanks of the pattern itself.
  while (!prefix.empty() && prefix.back() == ' ') prefix.pop_back();
  return prefix + out + suffix;
}

// Takes a value without its sign; FormatNumber adds the minus. It first locates the point, the
// exponent and the roles of the commas, then scales the value and computes its digits, and finally
// walks the tokens again to put digits and literals in place.
std::string FormatPlainNumber(const Section& sec, double v) {
  const auto& t = sec.tokens;
  // Fractions.
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i].kind == Tok::Slash && i > 0 && t[i - 1].kind == Tok::Digit) return FormatFraction(sec, v);
  }
  int percent = 0;
  int point = -1, exp_at = -1;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i].kind == Tok::Percent) percent++;
    if (t[i].kind == Tok::Point && point < 0 && exp_at < 0) point = static_cast<int>(i);
    if (t[i].kind == Tok::Exp && exp_at < 0) exp_at = static_cast<int>(i);
  }
  // Integer placeholders end at the point, or else at the exponent, or else at the end of the
  // section.
  int int_end = point >= 0 ? point : (exp_at >= 0 ? exp_at : static_cast<int>(t.size()));
  int last_int_digit = -1, first_int_digit = -1;
  for (int i = 0; i < int_end; ++i) {
    if (t[i].kind == Tok::Digit) {
      if (first_int_digit < 0) first_int_digit = i;
      last_int_digit = i;
    }
  }
  // Commas: between integer placeholders they group, right after the last one they scale by 1000.
  bool thousands = false;
  int scale = 0;
  std::vector<bool> comma_used(t.size(), false);
  for (int i = 0; i < static_cast<int>(t.size()); ++i) {
    if (t[i].kind != Tok::Comma) continue;
    // In "#,##0" the comma stands between placeholders and turns on grouping. In "0.0,," both
    // commas follow the last placeholder and divide by a million, so 1234567 shows as "1.2". A
    // comma that does neither is printed.
    if (i > first_int_digit && i < last_int_digit && first_int_digit >= 0) {
      thousands = true;
      comma_used[i] = true;
    } else if (last_int_digit >= 0 && i > last_int_digit) {
      // Scaling: no digit placeholder follows (before an exponent).
      bool digit_after = false;
      for (int k = i + 1; k < static_cast<int>(t.size()) && t[k].kind != Tok::Exp; ++k) {
        if (t[k].kind == Tok::Digit) digit_after = true;
      }
      if (!digit_after) {
        scale++;
        comma_used[i] = true;
      }
    }
  }
  double x = v;
  for (int i = 0; i < percent; ++i) x *= 100;
  for (int i = 0; i < scale; ++i) x /= 1000;

  std::vector<char> int_ph;
  std::vector<char> frac_ph;
  for (int i = 0; i < int_end; ++i) {
    if (t[i].kind == Tok::Digit) int_ph.push_back(t[i].text[0]);
  }
  int frac_end = exp_at >= 0 ? exp_at : static_cast<int>(t.size());
  if (point >= 0) {
    for (int i = point + 1; i < frac_end; ++i) {
      if (t[i].kind == Tok::Digit) frac_ph.push_back(t[i].text[0]);
    }
  }
  int decimals = static_cast<int>(frac_ph.size());

  std::string exp_text;
  // Zero is kept out because its logarithm is minus infinity; the branch below writes an exponent
  // of zeros for it.
  if (exp_at >= 0 && x != 0) {
    int k = std::max<int>(1, static_cast<int>(int_ph.size()));
    int e = static_cast<int>(std::floor(std::log10(x)));
    // With several integer placeholders led by "#", the exponent is kept to multiples of their
    // count: "##0.0E+0" shows 12345 as "12.3E+3". Otherwise the mantissa fills every integer
    // placeholder.
    bool engineering = int_ph.size() > 1 && int_ph[0] == '#';
    if (engineering) {
      // The remainder of a negative exponent is negative in C++, so k is added to round downwards:
      // -4 with k = 3 gives m = 2 and exponent -6.
      int m = ((e % k) + k) % k;
      e -= m;
    } else {
      e -= k - 1;
    }
    double mant = x / std::pow(10.0, e);
    std::string ip, fp;
    Digits(mant, decimals, &ip, &fp);
    int lim = k;
    if (static_cast<int>(ip.size()) > lim) {  // rounding overflowed, e.g. 9.99 -> 10.0
      e += engineering ? k : 1;
      mant = x / std::pow(10.0, e);
      Digits(mant, decimals, &ip, &fp);
    }
    x = mant;
    // "E+" shows a plus sign for exponents that are not negative, "E-" shows only a minus.
    std::string sign = e < 0 ? "-" : (t[exp_at].text[1] == '+' ? "+" : "");
    int exp_digits = 0;
    for (size_t i = exp_at + 1; i < t.size() && t[i].kind == Tok::Digit; ++i) exp_digits++;
    std::string ed = std::to_string(std::abs(e));
    while (static_cast<int>(ed.size()) < exp_digits) ed.insert(ed.begin(), '0');
    exp_text = std::string(1, t[exp_at].text[0]) + sign + ed;
  } else if (exp_at >= 0) {
    int exp_digits = 0;
    for (size_t i = exp_at + 1; i < t.size() && t[i].kind == Tok::Digit; ++i) exp_digits++;
    exp_text = std::string(1, t[exp_at].text[0]) + (t[exp_at].text[1] == '+' ? "+" : "") +
               std::string(std::max(1, exp_digits), '0');
  }

  std::string ip, fp;
  // With an exponent, x is the mantissa by now, so the same layout code serves both forms.
  Digits(x, decimals, &ip, &fp);
  if (thousands) ip = Group(ip);
  std::vector<std::string> int_fill = FillInteger(int_ph, ip);
  // Fraction digits: trailing zeros of "#" vanish, of "?" turn to blanks.
  std::vector<std::string> frac_fill(frac_ph.size());
  {
    // Zeros are dropped from the right until a nonzero digit or a "0" placeholder stops it: 1.5
    // under "0.0##" shows "1.5".
    int keep = decimals;
    while (keep > 0 && fp[keep - 1] == '0' && frac_ph[keep - 1] != '0') --keep;
    for (int i = 0; i < decimals; ++i) {
      if (i < keep) frac_fill[i].push_back(fp[i]);
      else if (frac_ph[i] == '?') frac_fill[i].push_back(' ');
    }
  }
  std::string out;
  // These indexes step through the filled strings in the order the placeholders were collected, so
  // the digit case must accept exactly the same tokens as the collecting loops above.
  int ii = 0, fi = 0;
  bool in_exp = false;
  for (int i = 0; i < static_cast<int>(t.size()); ++i) {
    const Token& k = t[i];
    switch (k.kind) {
      case Tok::Digit:
        // The exponent's placeholders are already part of exp_text.
        if (in_exp) break;
        if (i < int_end) {
          out += int_fill[ii++];
        } else if (i < frac_end) {
          out += frac_fill[fi++];
        }
        break;
      // The point stays even if no fraction digit does: 5 under "0.##" shows as "5.".
      case Tok::Point:
        if (i == point) out += ".";
        else out += ".";
        break;
      case Tok::Comma:
        if (!comma_used[i]) out += ",";
        break;
      case Tok::Percent:
        out += "%";
        break;
      case Tok::Exp:
        out += exp_text;
        in_exp = true;
        break;
      case Tok::Lit:
        if (k.text == "\x01general") out += General(x);
        else out += k.text;
        break;
      case Tok::Slash:
        out += "/";
        break;
      case Tok::Date:
      case Tok::AmPm:
      case Tok::Elapsed:
      case Tok::At:
        break;
    }
  }
  return out;
}

struct Parsed {
  std::vector<Section> sections;
  bool is_date = false;
};

// Being transparent, it lets the cache look up a string_view without building a std::string for
// every cell.
struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

// Parsed codes, per thread: a sheet uses few codes for many cells.
const Parsed& ParseCode(std::string_view code) {
  thread_local std::unordered_map<std::string, std::unique_ptr<Parsed>, StringHash, std::equal_to<>> cache;
  auto it = cache.find(code);
  if (it != cache.end()) return *it->second;
  // Clearing destroys every parsed code, so a caller must be done with one returned reference
  // before it asks for another.
  if (cache.size() >= 512) cache.clear();
  auto p = std::make_unique<Parsed>();
  for (auto part : SplitSections(code)) {
    p->sections.push_back(ParseSection(part));
    p->is_date = p->is_date || p->sections.back().is_date;
  }
  return *cache.emplace(std::string(code), std::move(p)).first->second;
}

}  // namespace

std::string FormatNumber(double value, std::string_view code, bool date1904) {
  // A number under the text format "@" shows in General form.
  if (code.empty() || EqualsNoCase(code, "General") || code == "@") return General(value);
  if (!std::isfinite(value)) return General(value);
  const std::vector<Section>& all = ParseCode(code).sections;
  // A trailing text section does not take numbers.
  size_t count = all.size();
  while (count > 1 && all[count - 1].is_text) --count;
  // Views the leading sections of the cached vector, so dropping the text sections copies nothing.
  struct View {
    const std::vector<Section>& v;
    size_t n;
    size_t size() const { return n; }
    const Section& operator[](size_t i) const { return v[i]; }
    const Section* begin() const { return v.data(); }
    const Section* end() const { return v.data() + n; }
  } secs{all, count};
  const Section* sec = &secs[0];
  bool negative_section = false;
  bool any_condition = false;
  for (const auto& s : secs) any_condition = any_condition || s.has_condition;
  if (any_condition) {
    sec = nullptr;
    // The first condition that holds wins; failing that, the first section without a condition is
    // used, and failing that, General.
    for (const auto& s : secs) {
      if (s.has_condition && CondHolds(s, value)) { sec = &s; break; }
    }
    if (!sec) {
      for (const auto& s : secs) {
        if (!s.has_condition) { sec = &s; break; }
      }
    }
    if (!sec) return General(value);
    negative_section = sec != &secs[0] || (sec->has_condition && value < 0 && sec->cond_value <= 0);
  } else if (secs.size() >= 2 && value < 0) {
    // The second section takes negative values and brings its own sign marks, so no minus is added
    // later: "0;(0)" shows -5 as "(5)".
    sec = &secs[1];
    negative_section = true;
  } else if (secs.size() >= 3 && value == 0) {
    sec = &secs[2];
  }
  // An empty section hides the value: "0;;" shows nothing for negative numbers and zero.
  if (sec->tokens.empty()) return std::string();
  if (sec->is_date) {
    std::string out;
    // The signed value is passed on, so a negative number is refused as a date and shows in
    // General form.
    if (FormatDate(*sec, value, date1904, &out)) return out;
    return General(value);
  }
  double a = std::fabs(value);
  std::string body = FormatPlainNumber(*sec, a);
  if (value < 0 && !negative_section) {
    // The minus is added only if some visible digit is not zero: -0.001 under "0.00" shows "0.00"
    // and not "-0.00".
    bool nonzero = false;
    for (char c : body) {
      if (c >= '1' && c <= '9') nonzero = true;
    }
    if (nonzero) body.insert(body.begin(), '-');
  }
  return body;
}

std::string FormatText(std::string_view text, std::string_view code) {
  if (code.empty() || code == "@" || EqualsNoCase(code, "General")) return std::string(text);
  const std::vector<Section>& secs = ParseCode(code).sections;
  const Section* sec = nullptr;
  // Text uses the fourth section, or a lone section that holds "@"; under other codes it is
  // returned unchanged. An empty fourth section, as in ";;;", hides it.
  if (secs.size() >= 4) sec = &secs[3];
  else if (secs.size() == 1 && secs[0].is_text) sec = &secs[0];
  if (!sec) return std::string(text);
  std::string out;
  for (const Token& k : sec->tokens) {
    if (k.kind == Tok::At || (k.kind == Tok::Lit && k.text == "\x01general")) out += text;
    else out += k.text;
  }
  return out;
}

bool IsDateFormat(std::string_view code) {
  if (code.empty() || EqualsNoCase(code, "General")) return false;
  // One date section is enough. Letters in quotes or colour names do not count, since the parser
  // has already set them aside: 0 "days" is not a date format.
  return ParseCode(code).is_date;
}

// Ids not listed give an empty code, which FormatNumber treats as General. The views refer to
// string literals and so stay valid.
std::string_view BuiltinFormat(int id) {
  switch (id) {
    case 1: return "0";
    case 2: return "0.00";
    case 3: return "#,##0";
    case 4: return "#,##0.00";
    case 9: return "0%";
    case 10: return "0.00%";
    case 11: return "0.00E+00";
    case 12: return "# ?/?";
    case 13: return "# \?\?/\?\?";
    case 14: return "mm-dd-yy";
    case 15: return "d-mmm-yy";
    case 16: return "d-mmm";
    case 17: return "mmm-yy";
    case 18: return "h:mm AM/PM";
    case 19: return "h:mm:ss AM/PM";
    case 20: return "h:mm";
    case 21: return "h:mm:ss";
    case 22: return "m/d/yy h:mm";
    case 37: return "#,##0 ;(#,##0)";
    case 38: return "#,##0 ;[Red](#,##0)";
    case 39: return "#,##0.00;(#,##0.00)";
    case 40: return "#,##0.00;[Red](#,##0.00)";
    case 41: return "_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)";
    case 42: return "_(\"$\"* #,##0_);_(\"$\"* \\(#,##0\\);_(\"$\"* \"-\"_);_(@_)";
    case 43: return "_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"\?\?_);_(@_)";
    case 44: return "_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"\?\?_);_(@_)";
    case 45: return "mm:ss";
    case 46: return "[h]:mm:ss";
    case 47: return "mmss.0";
    case 48: return "##0.0E+0";
    case 49: return "@";
    default: return std::string_view();
  }
}

double TimeToSerial(const toolkit::Time& t, bool date1904) {
  toolkit::CivilTime c = t.Civil();
  int64_t days = toolkit::DaysFromCivil(c.year, static_cast<unsigned>(c.month), static_cast<unsigned>(c.day));
  double serial;
  if (date1904) {
    serial = static_cast<double>(days - toolkit::DaysFromCivil(1904, 1, 1));
  } else {
    int64_t d = days - toolkit::DaysFromCivil(1899, 12, 30);
    // Days before 1 March 1900 move down by one, as serial 60 belongs to the invented leap day: 28
    // February is 60 days after 30 December 1899 and becomes 59, while 1 March stays 61.
    if (d < 61) d -= 1;
    serial = static_cast<double>(d);
  }
  double secs = c.hour * 3600.0 + c.minute * 60.0 + c.second + c.nanosecond / 1e9;
  // The time of day is added as a fraction of 86400 seconds, so 18:00 adds 0.75.
  return serial + secs / 86400.0;
}

std::pair<toolkit::Time, toolkit::Error> SerialToTime(double serial, bool date1904) {
  if (!std::isfinite(serial) || serial < 0 || serial >= 2958466) {
    return {toolkit::Time(), toolkit::Error("xlsx: " + General(serial) + " is not a date serial number")};
  }
  // Rounding to whole milliseconds before the split lets a carry reach the day. Serial 1.5 gives
  // day 1 and 43200000 ms, which is noon on 1 January 1900.
  auto ms = static_cast<int64_t>(std::llround(serial * 86400000.0));
  int64_t days = ms / 86400000;
  int64_t rest = ms % 86400000;
  int64_t epoch;
  if (date1904) {
    epoch = toolkit::DaysFromCivil(1904, 1, 1);
  } else {
    // Uses the same two starting days as SplitSerial, but the result must be a real date: serial
    // 60 lands on 28 February 1900, the same day as 59.
    epoch = toolkit::DaysFromCivil(1899, 12, days < 60 ? 31 : 30);
  }
  int64_t unix_ms = (epoch + days) * 86400000 + rest;
  return {toolkit::Time::UnixMilli(unix_ms), toolkit::Error()};
}

}  // namespace xlsx
