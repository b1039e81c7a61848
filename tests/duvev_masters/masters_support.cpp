/*
 * Reaches the application database through the connection the fixture shares, so a test can seed,
 * inspect and clear tables without going through the server's handlers. Queries are closed before
 * a helper returns or throws.
 */
#include "masters_support.h"

#include <stdexcept>

#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "wefta/http.h"

namespace duvev_masters_test {

using toolkit::M;
using toolkit::Value;

std::string MastersTest::KeyOf(const std::string& appID, const std::string& path) {
  // Cuts the modules URL off by its length, so the encoded URL must begin with it.
  return base_->EncodeURL(appID, path).substr(base_->ModulesURL.size());
}

std::string MastersTest::QueryKey(const std::string& appID) { return wefta::PathEscape(KeyOf(appID)); }

std::vector<M> MastersTest::AppRows(const std::string& table, const M& selector) {
  dalven::Filters filters;
  for (const auto& e : selector.Entries()) filters.push_back(dalven::Eq(e.key, e.value));
  auto q = app_->NewQuery()->From(table);
  if (!filters.empty()) q->Where(filters);
  std::vector<M> rows;
  auto [cur, err] = q->Cursor();
  // A failed read leaves the result empty, the same answer as no match.
  if (!err && cur) cur->Fetch(&rows, 0, true);
  q->Close();
  return rows;
}

void MastersTest::InsertApp(const std::string& table, const M& doc) {
  auto q = app_->NewQuery()->From(table)->Insert();
  auto err = q->Exec(M{{"data", Value(doc)}});
  // Closed ahead of the throw, so a failed insert leaves no open query.
  q->Close();
  if (err) throw std::runtime_error(err.Text());
}

void MastersTest::ClearApp(const std::string& table) {
  auto q = app_->NewQuery()->From(table)->Delete();
  q->Exec(M());
  q->Close();
}

std::string MastersTest::Json(const M& m) { return toolkit::Jsonify(Value(m)); }

}  // namespace duvev_masters_test
