// A grid that pages on the server: the page a grid's script asks for (page, page size, sort, search
// text) and the reads of that page with the number of rows the search selects. Under
// ReadGridPageRequest a request that names no page asks for the whole collection; under
// ReadCheckedGridPageRequest for the first page, or for a whole list the route bounds itself.
// Stateless; safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "apps/shared/store_reads.h"
#include "apps/shared/write_body.h"
#include "dalven/connection.h"
#include "dalven/query.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
struct JsonBodyTree;
}

namespace appshared {

inline constexpr int64_t kGridPageSize = 50;      // rows of a page when the request names no size
inline constexpr int64_t kGridPageSizeMost = 500;  // the largest page a request gets

// The page a grid asks for. Page 0 (or none) asks for no page: the whole collection.
struct GridPageRequest {
  int64_t Page = 0;      // 1 for the first page
  int64_t PageSize = 0;  // 0: kGridPageSize; above kGridPageSizeMost: that many
  std::string Sort;      // a sortable field of the grid; empty: the store's order
  bool Desc = false;     // the sort from the largest
  std::string Filter;    // rows whose searched fields hold this text, letter case aside; empty: every row
};

// The request of a grid route: an empty request for a request without a body; the decoding's error for
// a body of another shape (a page that is no number, say), or for a sort field the grid does not sort by.
toolkit::Error ReadGridPageRequest(wefta::WebContext& k, const std::vector<std::string>& sortable, GridPageRequest* out);

// What a checked grid request that names no page (Page absent or 0) asks for.
enum class GridWithoutPage {
  FirstPage,  // the first page: the grid answers pages, never the whole collection
  Whole,      // no page: the route answers its whole list, which it bounds itself
};

// The request of a grid route checked whole before anything is read: a body that is no JSON object (no
// body at all included), a key beginning with "$" at any depth, a page key of the wrong kind (`Page` or
// `PageSize` no number, `Sort` or `Filter` no text, `Desc` no flag) or a key of `more` (the route's own
// keys) of the wrong kind is refused, the refusal naming the field; then ReadGridPageRequest's rules (no
// negative page or size, a sort field of `sortable`). Without a page, `without` decides.
toolkit::Error ReadCheckedGridPageRequest(wefta::WebContext& k, const std::vector<std::string>& sortable,
                                          const std::vector<BodyKey>& more, GridWithoutPage without,
                                          GridPageRequest* out);

// The pipelines of one page: the search ($regex over the searched fields, the text taken literally),
// the sort (the field, then "_id" so that pages never overlap), $skip and $limit; and the count's.
// `order` is the grid's own order, the fields its rows are sorted by (ascending, before "_id") when the
// request names no sort field.
struct GridPagePipelines {
  toolkit::List Page, Count;
  int64_t PageNumber = 1, PageSize = kGridPageSize;
};
GridPagePipelines PagePipelines(const GridPageRequest& req, const std::vector<std::string>& searched,
                                const std::vector<std::string>& order = {});

// The number of documents the count pipeline gives (its one {"n": count} row, 0 without one).
std::pair<int64_t, toolkit::Error> ReadGridCount(const dalven::ConnectionPtr& conn, const std::string& table,
                                                 const toolkit::List& count);

// One page of `table` into *rows (decoded on several threads) and the number of rows the search selects.
template <class T>
std::pair<int64_t, toolkit::Error> ReadGridPage(const dalven::ConnectionPtr& conn, const std::string& table,
                                                const GridPagePipelines& p, std::vector<T>* rows) {
  if (!conn) return {0, toolkit::Error("No connection")};
  if (auto err = ReadAllInParallel(conn->NewQuery()->From(table)->Command("pipe", toolkit::Value(p.Page)), rows))
    return {0, err};
  return ReadGridCount(conn, table, p.Count);
}

// The answer of a page: {"Rows": the rows, "Total": the rows the search selects, "Page", "PageSize"}.
toolkit::M GridPageAnswer(toolkit::Value rows, int64_t total, const GridPagePipelines& p);

}  // namespace appshared
