#include "apps/shared/store_reads.h"

namespace appshared {

std::pair<std::vector<toolkit::M>, toolkit::Error> ReadAll(const dalven::ConnectionPtr& conn, const std::string& table,
                                                           const dalven::Filters& filters,
                                                           const std::vector<std::string>& order,
                                                           const std::vector<std::string>& select) {
  if (!conn) return {{}, toolkit::Error("No connection")};
  auto q = conn->NewQuery()->From(table);
  if (!filters.empty()) q->Where(filters);
  if (!order.empty()) q->Order(order);
  if (!select.empty()) q->Select(select);
  return FetchAll(q);
}

std::pair<toolkit::M, toolkit::Error> ReadFirst(const dalven::ConnectionPtr& conn, const std::string& table,
                                                const dalven::Filters& filters) {
  toolkit::M row;
  if (auto err = ReadOne(conn, table, filters, &row)) return {toolkit::M::Nil(), err};
  return {row, toolkit::Error()};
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

}  // namespace appshared
