/*
 * Tells whether a list holds the exact string "GLOBAL", skipping non-string values.
 */
#include "apps/shared/global_value.h"

namespace appshared {

bool checkGlobalValue(const toolkit::List& values) {
  for (const auto& v : values)
    if (v.IsString() && v.Str() == "GLOBAL") return true;
  return false;
}

}  // namespace appshared
