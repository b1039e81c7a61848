#include "toolkit/convert.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "toolkit/format.h"

namespace toolkit {

namespace {
bool EqualsFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}
}  // namespace

std::pair<double, bool> StringToFloat(std::string_view text) {
  if (text.empty()) return {0, false};
  std::string_view body = text;
  bool neg = false;
  if (body[0] == '+' || body[0] == '-') {
    neg = body[0] == '-';
    body.remove_prefix(1);
  }
  if (EqualsFold(body, "inf") || EqualsFold(body, "infinity"))
    return {neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity(), true};
  if (EqualsFold(text, "nan")) return {std::numeric_limits<double>::quiet_NaN(), true};
  // Decimal form only: digits, optional point and fraction, optional exponent.
  size_t i = 0, digits = 0;
  while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) ++i, ++digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) ++i, ++digits;
  }
  if (digits == 0) return {0, false};
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    size_t e = 0;
    while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) ++i, ++e;
    if (e == 0) return {0, false};
  }
  if (i != body.size()) return {0, false};
  std::string s(text);
  errno = 0;
  double d = std::strtod(s.c_str(), nullptr);
  if (errno == ERANGE && std::isinf(d)) return {d, false};
  return {d, true};
}

bool ParseInt64(std::string_view text, int64_t* out) {
  if (text.empty()) return false;
  size_t i = 0;
  bool neg = false;
  if (text[0] == '+' || text[0] == '-') {
    neg = text[0] == '-';
    i = 1;
  }
  if (i >= text.size()) return false;
  uint64_t acc = 0;
  const uint64_t limit = neg ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return false;
    uint64_t d = static_cast<uint64_t>(c - '0');
    if (acc > (limit - d) / 10) return false;
    acc = acc * 10 + d;
  }
  *out = neg ? static_cast<int64_t>(0 - acc) : static_cast<int64_t>(acc);
  return true;
}

double RoundingAuto64(double f, int decimalPoint) {
  double p = std::pow(10.0, decimalPoint);
  double x = f * p;
  if (x < 0) return std::ceil(x - 0.5) / p;
  return std::floor(x + 0.5) / p;
}

double RoundingDown64(double f, int decimalPoint) {
  double p = std::pow(10.0, decimalPoint);
  return std::floor(f * p) / p;
}

double RoundingUp64(double f, int decimalPoint) {
  double p = std::pow(10.0, decimalPoint);
  return std::ceil(f * p) / p;
}

std::string ToString(const Value& v) {
  Kind k = v.Kind();
  switch (k) {
    case Kind::Invalid:
    case Kind::Ptr: return "";
    case Kind::Bool: return v.Bool() ? "true" : "false";
    case Kind::Float32:
    case Kind::Float64: return Sprintf("%f", v);
    case Kind::String:
      if (v.GetSpecial() == Special::ObjectId) return "ObjectIdHex(\"" + v.AsObjectId().Hex() + "\")";
      return v.Str();
    case Kind::Slice:
    case Kind::Array:
    case Kind::Map:
    case Kind::Struct: return Sprintf("%v", v);
    default:
      if (IsSignedKind(k)) return std::to_string(v.Int());
      if (k == Kind::Uintptr) return "";
      if (IsUnsignedKind(k)) return std::to_string(v.Uint());
      return "";
  }
}

int64_t ToInt(const Value& v, std::string_view rounding) {
  Kind k = v.Kind();
  if (IsSignedKind(k)) return v.Int();
  if (IsUnsignedKind(k) && k != Kind::Uintptr) return static_cast<int64_t>(v.Uint());
  if (IsFloatKind(k)) {
    double f = ToFloat64(v, 0, rounding);
    if (!std::isfinite(f)) return 0;
    return static_cast<int64_t>(f);
  }
  if (k == Kind::String && v.GetSpecial() != Special::ObjectId) {
    const std::string& s = v.Str();
    if (s.find('.') != std::string::npos) {
      auto [f, ok] = StringToFloat(s);
      if (!ok) f = 0;
      return ToInt(Value(f), rounding);
    }
    int64_t n;
    return ParseInt64(s, &n) ? n : 0;
  }
  return 0;
}

double ToFloat64(const Value& v, int decimalPoint, std::string_view rounding) {
  const TypeInfo* t = v.Type();
  if (!t || t->kind == Kind::Ptr) return 0;
  double f = 0;
  Kind k = t->kind;
  bool plain = !t->IsNamed() && t->special == Special::None;
  if (plain && (IsSignedKind(k) || (IsUnsignedKind(k) && k != Kind::Uintptr) || IsFloatKind(k))) {
    f = v.Float();
  } else if (k == Kind::String && t->special != Special::ObjectId) {
    auto [d, ok] = StringToFloat(v.Str());
    f = ok ? d : 0;
  } else {
    f = 0;
  }
  if (rounding == RoundAuto) return RoundingAuto64(f, decimalPoint);
  if (rounding == RoundDown) return RoundingDown64(f, decimalPoint);
  if (rounding == RoundUp) return RoundingUp64(f, decimalPoint);
  if (!std::isfinite(f)) return 0;
  return f;
}

float ToFloat32(const Value& v, int decimalPoint, std::string_view rounding) {
  double f = ToFloat64(v, decimalPoint, rounding);
  if (!std::isfinite(f)) return 0;
  return static_cast<float>(f);
}

}  // namespace toolkit
