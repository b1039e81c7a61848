/*
 * Compares the text with the entries in turn, stopping at the first equal one.
 */
#include "apps/shared/string_lists.h"

#include <algorithm>

namespace appshared {

bool stringInSlice(const std::string& text, const std::vector<std::string>& list) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

}  // namespace appshared
