// The lists a page sorts and pages on the server. The order: the page's sort entries {Field, Dir} the page's sort entries {Field, Dir} turned into the store's order
// keys, one per entry on a key the list may sort on ("-" before it for a Dir of exactly "desc", any
// other Dir ascending). A field that is none of those keys (a "$" name among them) gives no key; when no
// key is left the fallback orders the list. The page: {"Data": the records of that order after `skip`
// (0: none skipped), at most `take` (0: no limit), "Total": the number of all records of the model's
// collection}, or the store's text as the answer. Stateless; safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dalven/cursor.h"
#include "orm/data_context.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace appshared {

struct SortEntry {
  std::string Field;
  std::string Dir;
};

toolkit::List SortOrder(const std::vector<SortEntry>& sort, const std::vector<std::string>& keys,
                        const std::string& fallback);

template <class T>
toolkit::Value PagedRecords(orm::DataContext& ctx, const toolkit::List& order, int64_t skip, int64_t take) {
  toolkit::M options{{"order", toolkit::Value(order)}};
  if (skip > 0) options.Set("skip", toolkit::Value(skip));
  if (take > 0) options.Set("limit", toolkit::Value(take));
  auto [cur, err] = ctx.Find(T{}, options);
  if (err || !cur) return toolkit::Value(err ? err.Text() : std::string("No cursor"));
  std::vector<T> rows;
  if (auto ferr = cur->Fetch(&rows, 0, true)) return toolkit::Value(ferr.Text());
  auto [all, cerr] = ctx.Find(T{});
  if (cerr || !all) return toolkit::Value(cerr ? cerr.Text() : std::string("No cursor"));
  const int64_t total = all->Count();
  all->Close();
  return toolkit::Value(toolkit::M{{"Data", toolkit::Value(rows)}, {"Total", toolkit::Value(total)}});
}

}  // namespace appshared
