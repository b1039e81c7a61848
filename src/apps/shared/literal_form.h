// The detailed literal form of a value, as diagnostic lines print it: texts quoted, lists as
// "[]T{a, b}", maps as "map[K]V{"k":v}" (keys in order), records as "pkg.Type{Field:value, ...}",
// pointers as "&" and the target, the absent value as "<nil>". Thread-safe.
#pragma once

#include <string>

#include "toolkit/value.h"

namespace appshared {

std::string LiteralForm(const toolkit::Value& v);

}  // namespace appshared
