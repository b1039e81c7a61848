// cast: the older conversions that the CSV driver reads its cells with.
//
// The same idea as toolkit's conversions with rules of its own: a pointer is not followed and simply
// falls under "any other value"; ToString writes signed integers in decimal, floats in their shortest
// form ("2.5", "1e+21") and texts (also of named text types) as their characters, and gives the empty
// text for everything else (unsigned integers, booleans, lists, maps, records); ToF64 goes by the kind
// (signed integers of any name, floats and texts convert; the rest gives 0) and returns a not-a-number
// or infinite value unchanged; String2Date also reads "D" as "d", so "DD/MM/YYYY" works.
//
// None of these functions reports an error: a value that cannot be converted gives "", 0 or the zero
// Time. They keep no state; any thread may call them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "toolkit/date_format.h"
#include "toolkit/time.h"
#include "toolkit/types.h"
#include "toolkit/value.h"

namespace cast {

// The value itself: cast follows no pointer.
toolkit::Value Value(const toolkit::Value& o);
// The kind of that value (Invalid for the absent value).
toolkit::Kind Kind(const toolkit::Value& o);

std::string ToString(const toolkit::Value& o);
int64_t ToInt(const toolkit::Value& o, std::string_view rounding = "");
double ToF64(const toolkit::Value& o, int decimalPoint = 0, std::string_view rounding = "");

double RoundingAuto64(double f, int decimalPoint);
double RoundingDown64(double f, int decimalPoint);
double RoundingUp64(double f, int decimalPoint);

// The layout of a pattern: every "y" becomes "Y" and every "D" becomes "d", then the date-format tokens
// are cut out as toolkit does.
toolkit::DateLayout getFormatDate(std::string_view dateFormat);
// Reads a text that must match the whole pattern (empty: "dd-MMM-yyyy"); a mismatch gives the zero Time.
toolkit::Time String2Date(std::string_view dateString, std::string_view dateFormat);

}  // namespace cast
