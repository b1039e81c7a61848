// The reading of a region or country filter that names the whole bank. Pure; thread-safe.
#pragma once

#include "toolkit/value.h"

namespace appshared {

// Whether one element is exactly the text "GLOBAL" (case-sensitive, whole text); elements of other types
// are passed over; false for an empty list.
bool checkGlobalValue(const toolkit::List& values);

}  // namespace appshared
