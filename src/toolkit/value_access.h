// Parts of toolkit::Value that only the toolkit's own readers use.
#pragma once

#include <memory>
#include <string>

#include "toolkit/value.h"

namespace toolkit {

struct ValueAccess {
  // A 64-bit float that also keeps the number text it was read from (an integer a double does not hold
  // exactly): it reads as the float everywhere, and the JSON decoder gives integer fields the exact value.
  static Value FloatWithText(double d, std::shared_ptr<std::string> text) {
    Value v(d);
    v.h_ = std::move(text);
    return v;
  }
  // The raw parts, for the encoders' inner loops (the caller knows the kind).
  static const void* HeapPart(const Value& v) { return v.h_.get(); }
  static int64_t RawInt(const Value& v) { return v.n_.i; }
  static uint64_t RawUint(const Value& v) { return v.n_.u; }
  static double RawFloat(const Value& v) { return v.n_.f; }
  static bool RawBool(const Value& v) { return v.n_.b; }

  // The text kept by FloatWithText; null for every other value.
  static const std::string* KeptText(const Value& v) {
    if (v.t_ != types::Float64() || !v.h_) return nullptr;
    return static_cast<const std::string*>(v.h_.get());
  }
};

}  // namespace toolkit
