/*
 * Runs store queries to their end and wraps answers in result records. The ReadAll overload that
 * takes a connection builds the query, then hands it to FetchAll, which has the query overload of
 * ReadAll fill the rows.
 */
#include "apps/duv-ev/controllers/store_reads.h"

namespace duvev::controllers {

std::pair<std::vector<toolkit::M>, toolkit::Error> FetchAll(const dalven::QueryPtr& q) {
  std::vector<toolkit::M> rows;
  // Rows already filled in go back even when err is set, so callers test the error first.
  toolkit::Error err = ReadAll(q, &rows);
  return {std::move(rows), err};
}

std::pair<std::vector<toolkit::M>, toolkit::Error> ReadAll(const dalven::ConnectionPtr& conn, const std::string& table,
                                                           const dalven::Filters& filters,
                                                           const std::vector<std::string>& order) {
  if (!conn) return {{}, toolkit::Error("No connection")};
  auto q = conn->NewQuery()->From(table);
  // An empty filter or order adds no clause: with both empty, the whole table is read.
  if (!filters.empty()) q->Where(filters);
  if (!order.empty()) q->Order(order);
  return FetchAll(q);
}

toolkit::Value OkResult(const toolkit::Value& data) {
  toolkit::Result r = *toolkit::NewResult();
  r.SetData(data);
  return toolkit::Value(r);
}

toolkit::Value NokResult(const std::string& text) {
  toolkit::Result r = *toolkit::NewResult();
  r.SetErrorTxt(text);
  return toolkit::Value(r);
}

}  // namespace duvev::controllers
