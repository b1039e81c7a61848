/*
 * Turns a grid's posted request into two store pipelines, one for the rows of a page and one for
 * their total, and shapes the answer. A route reads the request with one of the two readers, gives
 * it to PagePipelines, runs both pipelines and hands the same GridPagePipelines to GridPageAnswer,
 * so the answer reports the page and size really used, not those posted. The readers refuse bad
 * input through the returned error, while PagePipelines clamps what it gets and returns no error.
 */
#include "apps/shared/grid_paging.h"

#include <algorithm>
#include <cstdint>

#include "dalven/filter.h"
#include "toolkit/record.h"
#include "wefta/web_context.h"

namespace appshared {

// The body of a grid's page request as posted.
struct GridPageBody {
  int64_t Page = 0;
  int64_t PageSize = 0;
  std::string Sort;
  bool Desc = false;
  std::string Filter;
};
PXQ_RECORD(appshared, GridPageBody, (Page)(PageSize)(Sort)(Desc)(Filter))

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

}  // namespace

toolkit::Error ReadGridPageRequest(wefta::WebContext& k, const std::vector<std::string>& sortable, GridPageRequest* out) {
  *out = GridPageRequest();
  // A body of blanks counts as no body: the caller gets the reset request and no error.
  if (!k.Request || k.Request->Body.find_first_not_of(" \t\r\n") == std::string::npos) return toolkit::Error();
  GridPageBody body;
  if (auto err = k.GetPayload(&body)) return err;
  if (body.Page < 0 || body.PageSize < 0) return toolkit::Error("The page and its size cannot be negative");
  // The name later becomes a key of the $sort stage, so only the caller's listed fields pass; an
  // empty name skips the check.
  if (!body.Sort.empty() && std::find(sortable.begin(), sortable.end(), body.Sort) == sortable.end())
    return toolkit::Error("The grid cannot be sorted by " + body.Sort);
  out->Page = body.Page;
  out->PageSize = body.PageSize;
  out->Sort = body.Sort;
  out->Desc = body.Desc;
  out->Filter = body.Filter;
  return toolkit::Error();
}

toolkit::Error ReadCheckedGridPageRequest(wefta::WebContext& k, const std::vector<std::string>& sortable,
                                          const std::vector<BodyKey>& more, GridWithoutPage without,
                                          GridPageRequest* out) {
  *out = GridPageRequest();
  std::vector<BodyKey> keys = {{"Page", BodyType::Number, false},
                               {"PageSize", BodyType::Number, false},
                               {"Sort", BodyType::Text, false},
                               {"Desc", BodyType::Flag, false},
                               {"Filter", BodyType::Text, false}};
  keys.insert(keys.end(), more.begin(), more.end());
  if (std::string fault = WriteBodyFault(k.JsonBody(), keys); !fault.empty()) return toolkit::Error(fault);
  if (auto err = ReadGridPageRequest(k, sortable, out)) return err;
  // Negative pages are refused by now, so this catches 0. Under Whole the 0 stays, and the route
  // must test it before PagePipelines, which reads 0 as page 1.
  if (out->Page <= 0 && without == GridWithoutPage::FirstPage) out->Page = 1;
  return toolkit::Error();
}

GridPagePipelines PagePipelines(const GridPageRequest& req, const std::vector<std::string>& searched,
                                const std::vector<std::string>& order) {
  GridPagePipelines p;
  p.PageNumber = std::max<int64_t>(1, req.Page);
  // A size of 0 becomes 50, 20 stays 20 and 2000 becomes 500. The result is at least 1, which the
  // division for the skip relies on.
  p.PageSize = req.PageSize <= 0 ? kGridPageSize : std::min(req.PageSize, kGridPageSizeMost);
  M match;
  // Without a text or searched fields the match stays empty and selects every document; MongoDB
  // refuses an $or over an empty list.
  if (!req.Filter.empty() && !searched.empty()) {
    List any;
    for (const std::string& field : searched) {
      M pattern;
      pattern.Set("$regex", Value(dalven::QuoteMeta(req.Filter)));
      pattern.Set("$options", Value(std::string("i")));
      M one;
      one.Set(field, Value(pattern));
      any.push_back(Value(one));
    }
    match.Set("$or", Value(std::move(any)));
  }
  M sort;
  if (!req.Sort.empty()) {
    sort.Set(req.Sort, Value(int64_t(req.Desc ? -1 : 1)));
  } else {
    for (const std::string& field : order) sort.Set(field, Value(int64_t(1)));
  }
  // The tie-breaker runs in the direction of the requested sort. Desc without a Sort is ignored:
  // the grid's own order and "_id" both ascend.
  sort.Set("_id", Value(int64_t(req.Desc && !req.Sort.empty() ? -1 : 1)));
  // Past the last page the skip gives no rows rather than an overflow.
  const int64_t skip = (p.PageNumber - 1) > (INT64_MAX / p.PageSize) ? INT64_MAX : (p.PageNumber - 1) * p.PageSize;
  // Page 3 of size 50 skips 100 rows and takes 50; the sort has to come before both cuts.
  p.Page = List{Value(M{{"$match", Value(match)}}), Value(M{{"$sort", Value(sort)}}), Value(M{{"$skip", Value(skip)}}),
                Value(M{{"$limit", Value(p.PageSize)}})};
  // The same match without skip or limit, so the total covers all pages. When nothing matches,
  // $group yields no row, which ReadGridCount answers as 0.
  p.Count = List{Value(M{{"$match", Value(match)}}),
                 Value(M{{"$group", Value(M{{"_id", Value()}, {"n", Value(M{{"$sum", Value(int64_t(1))}})}})}})};
  return p;
}

std::pair<int64_t, toolkit::Error> ReadGridCount(const dalven::ConnectionPtr& conn, const std::string& table,
                                                 const List& count) {
  if (!conn) return {0, toolkit::Error("No connection")};
  std::vector<M> rows;
  if (auto err = ReadAll(conn->NewQuery()->From(table)->Command("pipe", Value(count)), &rows)) return {0, err};
  return {rows.empty() ? 0 : rows.front().Get("n").Int(), toolkit::Error()};
}

M GridPageAnswer(Value rows, int64_t total, const GridPagePipelines& p) {
  return M{{"Rows", std::move(rows)}, {"Total", Value(total)}, {"Page", Value(p.PageNumber)},
           {"PageSize", Value(p.PageSize)}};
}

}  // namespace appshared
