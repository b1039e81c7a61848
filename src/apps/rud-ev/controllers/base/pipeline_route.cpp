/*
 * Runs an aggregation pipeline on one table over a connection opened for this call and wraps the
 * rows, reshaped if the caller asks, in a ResultInfo. Connection and read errors become error
 * results, while exceptions pass to the caller.
 */
#include "apps/rud-ev/controllers/base/pipeline_route.h"

#include <utility>

#include "apps/shared/store_reads.h"
#include "dalven/query.h"
#include "toolkit/m.h"

namespace rudev::controllers {

toolkit::Value RunPipelineAnswer(const BaseController& base, const char* table, const toolkit::List& stages,
                                 const PipelineShape& shape) {
  auto [conn, cerr] = base.PrepareConnection();
  if (cerr || !conn) return toolkit::Value(base.ErrorResultInfo(cerr ? cerr.Text() : "No connection"));
  appshared::ConnectionCloser closer(conn);
  auto [rows, err] = appshared::FetchAll(conn->NewQuery()->From(table)->Command("pipe", toolkit::Value(stages)));
  if (err) return toolkit::Value(base.ErrorResultInfo(err.Text()));
  toolkit::List list;
  list.reserve(rows.size());
  for (auto& r : rows) list.emplace_back(std::move(r));
  // Without a shape the rows go out as a plain list, so no matches give an empty list.
  toolkit::Value data = shape ? shape(std::move(list)) : toolkit::Value(std::move(list));
  return toolkit::Value(base.SetResultInfo(false, "", data));
}

}  // namespace rudev::controllers
