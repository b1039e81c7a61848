// Date-format tokens: the small pattern language in which every date of the system is printed and read.
//
// A pattern is plain text in which the tokens "dd", "d", "MMMM", "MMM", "MM", "M", "YYYY", "YY", "hh",
// "h", "HH", "mm", "m", "ss", "s", "A" and "T" stand for fields of a point in time ("y" counts as "Y",
// and a single "H" left over is the 24-hour hour without leading zero). Tokens are found everywhere,
// also inside words; every other character is literal. The empty pattern means "dd-MMM-yyyy".
//
// Nothing here reports an error: a text that does not match its pattern reads as the zero Time.
// All functions are pure; any thread may call them at any time.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "toolkit/time.h"

namespace toolkit {

// The pattern used whenever a date function receives an empty one.
inline constexpr std::string_view kDefaultDateFormat = "dd-MMM-yyyy";

// One element of a translated pattern.
enum class DateToken {
  Literal,  // `text` is copied (printing) or matched exactly (reading)
  Day2,     // dd
  Day,      // d
  MonthLong,   // MMMM
  MonthShort,  // MMM
  Month2,   // MM
  Month,    // M
  Year4,    // YYYY
  Year2,    // YY
  Hour12_2,  // hh
  Hour12,   // h
  Hour24_2,  // HH
  Minute2,  // mm
  Minute,   // m
  Second2,  // ss
  Second,   // s
  AmPm,     // A
  Zone,     // T
  Hour24,   // a single H
};

struct DateLayoutItem {
  DateToken token = DateToken::Literal;
  std::string text;  // only for Literal
  friend bool operator==(const DateLayoutItem&, const DateLayoutItem&) = default;
};
using DateLayout = std::vector<DateLayoutItem>;

// Translates a pattern into its layout: "y" becomes "Y", then the tokens are cut out in the order of
// the list above, each at every occurrence, left to right; a token's output is never matched again.
DateLayout getFormatDate(std::string_view dateFormat);

// Prints / reads with an already translated layout (the building blocks of the two functions below).
std::string FormatDateLayout(const Time& t, const DateLayout& layout);
Time ParseDateLayout(std::string_view text, const DateLayout& layout);

// Prints t in its own zone with the pattern (empty: the default pattern).
std::string Date2String(const Time& t, std::string_view dateFormat);
// Reads a text that must match the whole pattern (empty: the default pattern). Missing fields take
// their smallest values (year 0 without a year token); the result is UTC unless a zone was read.
// A mismatch, an out-of-range field or a day its month lacks gives the zero Time.
Time String2Date(std::string_view dateString, std::string_view dateFormat);

}  // namespace toolkit
