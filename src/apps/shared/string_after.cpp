/*
 * Cuts at the last match: with separator "/", "a/b/c" gives "c" and "a/b/" gives an empty text.
 */
#include "apps/shared/string_after.h"

namespace appshared {

std::string GetStringAfter(const std::string& value, const std::string& separator) {
  if (separator.empty()) return "";
  const size_t pos = value.rfind(separator);
  if (pos == std::string::npos) return "";
  return value.substr(pos + separator.size());
}

}  // namespace appshared
