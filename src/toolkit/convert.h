// Conversions of untyped values into texts and numbers. None of them fails: a value that cannot be
// converted yields "" or 0. Rounding modes are "RoundAuto" (halves away from zero), "RoundUp" (toward
// plus infinity) and "RoundDown" (toward minus infinity), compared exactly; any other text means none.
#pragma once

#include <string>
#include <string_view>

#include "toolkit/value.h"

namespace toolkit {

inline constexpr const char* RoundAuto = "RoundAuto";
inline constexpr const char* RoundUp = "RoundUp";
inline constexpr const char* RoundDown = "RoundDown";

std::string ToString(const Value& v);
int64_t ToInt(const Value& v, std::string_view rounding = "");
double ToFloat64(const Value& v, int decimalPoint = 0, std::string_view rounding = "");
float ToFloat32(const Value& v, int decimalPoint = 0, std::string_view rounding = "");

double RoundingAuto64(double f, int decimalPoint);
double RoundingDown64(double f, int decimalPoint);
double RoundingUp64(double f, int decimalPoint);

// Reads a whole text as a 64-bit float: sign, digits, fraction, exponent, or the words inf, infinity and
// nan in any letter case. False (and 0) for anything else; an out-of-range number gives an infinity of
// its sign and false.
std::pair<double, bool> StringToFloat(std::string_view text);
// A whole text as a decimal integer with an optional sign; false when it does not read or overflows.
bool ParseInt64(std::string_view text, int64_t* out);

}  // namespace toolkit
