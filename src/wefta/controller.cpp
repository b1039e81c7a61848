/*
 * Merges a controller's own handlers into a copy of its base's table, so the base's shared table
 * stays untouched, and sorts the result by name.
 */
#include "wefta/controller.h"

#include <algorithm>

namespace wefta {

HandlerTable MergeHandlers(const HandlerTable& base, std::initializer_list<HandlerEntry> own) {
  HandlerTable out = base;
  for (const HandlerEntry& e : own) {
    auto it = std::find_if(out.begin(), out.end(), [&](const HandlerEntry& b) { return b.name == e.name; });
    if (it != out.end()) {
      *it = e;
    } else {
      out.push_back(e);
    }
  }
  std::sort(out.begin(), out.end(), [](const HandlerEntry& a, const HandlerEntry& b) { return a.name < b.name; });
  return out;
}

}  // namespace wefta
