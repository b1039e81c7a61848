/*
 * Reads and resets the two databases behind the catalogue tests and posts JSON to the server under
 * test. Reads of either database go through one query helper that turns a map into equality
 * filters. SetUp empties the collections first, so a test can count on starting codes such as CF1.
 * Test data is written straight to the application database, past the server's own code rules.
 */
#include "catalogue_support.h"

#include <algorithm>
#include <stdexcept>

#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/convert.h"
#include "toolkit/json.h"

namespace duvev_modules_test {

using toolkit::M;
using toolkit::Value;

namespace {

std::vector<M> Rows(const dalven::ConnectionPtr& conn, const std::string& table, const M& where) {
  std::vector<M> rows;
  auto q = conn->NewQuery()->From(table);
  dalven::Filters filters;
  // Each entry of the map becomes one equality filter; an empty map adds no condition, so the
  // whole collection is read.
  for (const auto& e : where.Entries()) filters.push_back(dalven::Eq(e.key, e.value));
  if (!filters.empty()) q->Where(filters);
  auto [cur, err] = q->Cursor();
  // When no cursor is obtained the result stays empty, just as for an empty collection.
  if (!err && cur) cur->Fetch(&rows, 0, true);
  q->Close();
  return rows;
}

}  // namespace

void CatalogueTest::SetUp() {
  ClearApp("ss_modules");
  ClearApp("ss_config_general");
  ClearApp("ss_sequence");
  auto q = acl_->NewQuery()->From("acl_log")->Delete();
  q->Exec(M());
  q->Close();
}

Answer CatalogueTest::PostJson(Browser& b, const std::string& target, const M& body) {
  return Post(b, target, toolkit::Jsonify(Value(body)));
}

std::vector<M> CatalogueTest::AppRows(const std::string& table, const M& where) { return Rows(app_, table, where); }

std::vector<M> CatalogueTest::AclRows(const std::string& table) { return Rows(acl_, table, M()); }

void CatalogueTest::InsertApp(const std::string& table, const M& doc) {
  auto q = app_->NewQuery()->From(table)->Insert();
  auto err = q->Exec(M{{"data", Value(doc)}});
  q->Close();
  // The error is thrown only after the query is closed, so a failed insert ends the test without
  // leaving the query open.
  if (err) throw std::runtime_error(err.Text());
}

void CatalogueTest::ClearApp(const std::string& table) {
  auto q = app_->NewQuery()->From(table)->Delete();
  q->Exec(M());
  q->Close();
}

void CatalogueTest::SetSequence(const std::string& name, int last) {
  // Old rows of this name go first, so the insert below leaves one row per sequence.
  auto q = app_->NewQuery()->From("ss_sequence")->Where(dalven::Eq("collname", name))->Delete();
  q->Exec(M());
  q->Close();
  InsertApp("ss_sequence", M{{"_id", Value(toolkit::ObjectId::New())}, {"collname", name}, {"lastnumber", last},
                             {"locked", false}});
}

std::vector<std::string> CatalogueTest::Ids(const std::string& table) {
  std::vector<std::string> ids;
  for (const auto& r : AppRows(table)) ids.push_back(toolkit::ToString(r.Get("_id")));
  // The order is by text, not number: CF33_2 comes before CF7, and CF7 before CF7_0. Expected
  // lists must be written that way.
  std::sort(ids.begin(), ids.end());
  return ids;
}

// An answer that is not a map, or whose Data is not a list, gives an empty result instead of a
// failure.
std::vector<M> DataRows(const Answer& a) {
  std::vector<M> out;
  if (!a.json.IsMap()) return out;
  Value data = a.json.AsM().Get("Data");
  if (!data.IsList()) return out;
  for (const auto& item : data.Items()) out.push_back(item.AsM());
  return out;
}

}  // namespace duvev_modules_test
