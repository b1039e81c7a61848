/*
 * Turns a page's sort entries into store order keys, limited to a given list.
 */
#include "apps/shared/sort_order.h"

#include <algorithm>

namespace appshared {

toolkit::List SortOrder(const std::vector<SortEntry>& sort, const std::vector<std::string>& keys,
                        const std::string& fallback) {
  toolkit::List order;
  for (const SortEntry& s : sort) {
    // Skipped entries leave the rest in their posted order, which sets sort priority.
    if (std::find(keys.begin(), keys.end(), s.Field) == keys.end()) continue;
    order.push_back(toolkit::Value(s.Dir == "desc" ? "-" + s.Field : s.Field));
  }
  if (order.empty()) order.push_back(toolkit::Value(fallback));
  return order;
}

}  // namespace appshared
