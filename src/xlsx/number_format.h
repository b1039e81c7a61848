// Number formats: the text a spreadsheet shows for a number under a format code, and date serials.
//
// FormatNumber covers General, digit placeholders ("0", "#", "?"), decimals, thousands separators and
// thousands scaling (","), percentages, scientific notation, simple fractions, literal text ("\"kg\"",
// "\\x", "_x", "*x"), up to four sections with colours and conditions, and dates and times: the built-in
// ones and custom patterns of y, m, d, h, s, AM/PM, A/P, elapsed [h] [m] [s] and fractional seconds.
// Rounding is half away from zero on the value's 15 significant digits, as spreadsheets do, so 1.005
// under "0.00" shows 1.01. General shows up to 15 significant digits without grouping, switching to
// the "1.5E+20" form below 1E-05 and from 1E+15 on. Dates follow the 1900 date system (serial 1 is
// 1 January 1900, serial 60 the non-existent 29 February 1900) or, when asked, the 1904 system.
// Pure functions, thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "toolkit/error.h"
#include "toolkit/time.h"

namespace xlsx {

// The text shown for `value` under the format `code` (empty or "General" for General).
std::string FormatNumber(double value, std::string_view code, bool date1904 = false);

// The text shown for a text value under `code`: the code's text section (its fourth section, or a lone
// section holding "@") with "@" replaced by the text; the text unchanged when the code has none.
std::string FormatText(std::string_view text, std::string_view code);

// True when the code shows dates or times (it holds a date or time token outside quotes and brackets).
bool IsDateFormat(std::string_view code);

// The code of a built-in number format id (14 is "mm-dd-yy", 3 is "#,##0"); the empty text (General)
// for 0 and for ids that have no built-in code.
std::string_view BuiltinFormat(int id);

// The serial number of the civil date and time that `t` shows in its own zone (pass t.UTC() for UTC).
double TimeToSerial(const toolkit::Time& t, bool date1904 = false);

// The instant (UTC) a serial number stands for, rounded to the millisecond. In the 1900 system serials
// below 60 count from 31 December 1899 and serial 60 gives 28 February 1900, so that every later serial
// lands on its true date. Negative, infinite and not-a-number serials and those past the year 9999 are
// errors.
std::pair<toolkit::Time, toolkit::Error> SerialToTime(double serial, bool date1904 = false);

}  // namespace xlsx
