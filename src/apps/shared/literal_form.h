// The detailed literal form of a value, as diagnostic lines print it: texts quoted, lists as
// "[]T{a, b}", maps as "map[K]V{"k":v}" (keys in order), records as "pkg.Type{Field:value, ...}",
// pointers as "&" and the target, the absent value as "<nil>". Thread-safe.
#pragma once

#include <string>

#include "toolkit/value.h"

namespace appshared {

std::string LiteralForm(const toolkit::Value& v);

// What MaskedLiteralForm prints in place of a hidden value.
inline constexpr const char* kHiddenValue = "<hidden>";

// LiteralForm with the value of every field or map key whose name holds "password" or "secret" (letter
// case aside), or is "body", printed as kHiddenValue at any depth.
std::string MaskedLiteralForm(const toolkit::Value& v);

}  // namespace appshared
