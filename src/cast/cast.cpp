/*
 * Converts dynamically typed values to text, integers, doubles and dates by branching on their
 * kind. ToInt sends floats and texts with a decimal point through ToF64 at 0 decimals, so both
 * functions share the same rounding modes. String2Date adapts the pattern's letters before toolkit
 * parses the date.
 */
#include "cast/cast.h"

#include <cmath>

#include "toolkit/convert.h"
#include "toolkit/format.h"

namespace cast {

using toolkit::IsFloatKind;
using toolkit::IsSignedKind;

toolkit::Value Value(const toolkit::Value& o) { return o; }

toolkit::Kind Kind(const toolkit::Value& o) { return o.Kind(); }

std::string ToString(const toolkit::Value& o) {
  const toolkit::Kind k = Kind(o);
  if (IsSignedKind(k)) return std::to_string(o.Int());
  if (IsFloatKind(k)) return toolkit::Sprintf("%v", o);
  if (k == toolkit::Kind::String) return o.Str();
  return "";
}

int64_t ToInt(const toolkit::Value& o, std::string_view rounding) {
  const toolkit::Kind k = Kind(o);
  if (IsSignedKind(k)) return o.Int();
  double f;
  if (IsFloatKind(k)) {
    f = ToF64(o, 0, rounding);
  } else if (k == toolkit::Kind::String) {
    const std::string& s = o.Str();
    // Without a point the text is parsed as an integer, which keeps digits that a double would
    // lose above 2^53.
    if (s.find('.') == std::string::npos) {
      int64_t n;
      return toolkit::ParseInt64(s, &n) ? n : 0;
    }
    auto [d, ok] = toolkit::StringToFloat(s);
    f = ToF64(toolkit::Value(ok ? d : 0.0), 0, rounding);
  } else {
    return 0;
  }
  // Cut toward zero; values no 64-bit integer holds give 0.
  if (!std::isfinite(f) || f >= 9223372036854775808.0 || f < -9223372036854775808.0) return 0;
  // Unrounded, 2.9 gives 2 and -2.9 gives -2. The check above excludes 2^63, which a double holds
  // exactly but int64_t does not, and lets -2^63 through.
  return static_cast<int64_t>(f);
}

double ToF64(const toolkit::Value& o, int decimalPoint, std::string_view rounding) {
  const toolkit::Kind k = Kind(o);
  double f = 0;
  if (IsSignedKind(k)) {
    f = static_cast<double>(o.Int());
  } else if (IsFloatKind(k)) {
    f = o.Float();
  } else if (k == toolkit::Kind::String) {
    auto [d, ok] = toolkit::StringToFloat(o.Str());
    f = ok ? d : 0;
  }
  // A rounding name that matches none of the three modes leaves f as it is, and decimalPoint then
  // has no effect.
  if (rounding == toolkit::RoundAuto) return RoundingAuto64(f, decimalPoint);
  if (rounding == toolkit::RoundDown) return RoundingDown64(f, decimalPoint);
  if (rounding == toolkit::RoundUp) return RoundingUp64(f, decimalPoint);
  return f;
}

double RoundingAuto64(double f, int decimalPoint) { return toolkit::RoundingAuto64(f, decimalPoint); }
double RoundingDown64(double f, int decimalPoint) { return toolkit::RoundingDown64(f, decimalPoint); }
double RoundingUp64(double f, int decimalPoint) { return toolkit::RoundingUp64(f, decimalPoint); }

toolkit::DateLayout getFormatDate(std::string_view dateFormat) {
  std::string pattern(dateFormat);
  for (char& c : pattern) {
    if (c == 'y') c = 'Y';
    if (c == 'D') c = 'd';
  }
  return toolkit::getFormatDate(pattern);
}

toolkit::Time String2Date(std::string_view dateString, std::string_view dateFormat) {
  // Set before the call below, so the default pattern gets the same letter changes.
  if (dateFormat.empty()) dateFormat = toolkit::kDefaultDateFormat;
  return toolkit::ParseDateLayout(dateString, getFormatDate(dateFormat));
}

}  // namespace cast
