/*
 * Converts element by element in both directions; texts survive the round trip, while numbers and
 * booleans turned into texts come back as texts.
 */
#include "apps/duv-ev/helper/lists.h"

#include "toolkit/format.h"

namespace duvev::helper {

toolkit::List ArrayStringToInterface(const std::vector<std::string>& input) {
  toolkit::List out;
  out.reserve(input.size());
  for (const std::string& s : input) out.emplace_back(s);
  return out;
}

std::vector<std::string> ArrayInterfaceToString(const toolkit::List& input) {
  std::vector<std::string> out;
  out.reserve(input.size());
  for (const toolkit::Value& v : input) out.push_back(toolkit::FormatValue(v));
  return out;
}

}  // namespace duvev::helper
