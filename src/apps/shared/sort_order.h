// The order of a list a page sorts: the page's sort entries {Field, Dir} turned into the store's order
// keys, one per entry on a key the list may sort on ("-" before it for a Dir of exactly "desc", any
// other Dir ascending). A field that is none of those keys (a "$" name among them) gives no key; when no
// key is left the fallback orders the list. Stateless; safe from any thread.
#pragma once

#include <string>
#include <vector>

#include "toolkit/value.h"

namespace appshared {

struct SortEntry {
  std::string Field;
  std::string Dir;
};

toolkit::List SortOrder(const std::vector<SortEntry>& sort, const std::vector<std::string>& keys,
                        const std::string& fallback);

}  // namespace appshared
