/*
 * Seeds and inspects the stores behind the dashboard tests, and builds the keys their requests
 * carry. Access entries, roles and rights are separate rows joined only by id strings: a role's
 * grants name entries, and a rights row names one role and one entry. Application records go
 * through the application connection, while the row reader and remover work on the access-control
 * one.
 */
#include "dashboard_support.h"

#include <stdexcept>

#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/object_id.h"
#include "wefta/http.h"

namespace duvev_dashboard_test {

using toolkit::M;
using toolkit::Value;

std::string DashboardTest::KeyOf(const std::string& appID, const std::string& path) {
  // Cuts by length alone, so the encoded URL has to start with ModulesURL; a shorter result makes
  // substr throw.
  return base_->EncodeURL(appID, path).substr(base_->ModulesURL.size());
}

std::string DashboardTest::QueryKey(const std::string& appID, const std::string& path) {
  return wefta::PathEscape(KeyOf(appID, path));
}

void DashboardTest::AddEntry(const std::string& id, const std::string& title, const std::string& url, int index) {
  // For SS_APP_5a1b0000000000000000a9f1_INITIATIVE the next underscore is at 31, so 24 characters
  // from 7 on give the application id. Other prefixes leave it empty.
  const std::string app = id.rfind("SS_APP_", 0) == 0 ? "duv-ev#" + id.substr(7, id.find('_', 7) - 7) : "";
  InsertAcl("acl_access", M{{"_id", id}, {"id", id}, {"title", title}, {"url", url}, {"category", int64_t{2}},
                            {"enable", true}, {"index", int64_t{index}}, {"parentid", ""},
                            {"application", Value(toolkit::List{Value(app)})}});
}

void DashboardTest::AddRole(const std::string& roleID, const std::string& appID, const std::vector<std::string>& entries,
                            bool admin) {
  toolkit::List grants;
  for (const auto& e : entries) grants.push_back(Value(M{{"accessid", e}}));
  InsertAcl("acl_groups", M{{"_id", roleID}, {"id", roleID}, {"grants", Value(grants)}, {"ispartofadmin", admin},
                            {"applications", Value(toolkit::List{Value("duv-ev#" + appID)})}});
}

void DashboardTest::AddRights(const std::string& roleID, const std::string& accessID, bool landing, bool read) {
  // The same flags serve global, region and country, so read applies at all three levels and owned
  // at none.
  M scope{{"create", false}, {"read", read}, {"update", false}, {"delete", false}, {"owned", false}};
  InsertAcl("acl_accessibility", M{{"_id", roleID + "#" + accessID}, {"roleid", roleID}, {"accessid", accessID},
                                   {"parentid", ""}, {"islandingpage", landing}, {"index", int64_t{0}},
                                   {"global", Value(scope)}, {"region", Value(scope)}, {"country", Value(scope)}});
}

void DashboardTest::AddApplication(const std::string& appID, const std::string& name) {
  toolkit::ObjectId id;
  if (!toolkit::ObjectId::FromHex(appID, &id)) throw std::runtime_error("no object id: " + appID);
  auto q = app_->NewQuery()->From("ss_application")->Insert();
  auto err = q->Exec(M{{"data", Value(M{{"_id", Value(id)}, {"name", name}})}});
  q->Close();
  // Thrown only after Close, so a failed insert still releases the query.
  if (err) throw std::runtime_error(err.Text());
}

std::vector<M> DashboardTest::AclRowsWhere(const std::string& table, const std::string& key, const std::string& value) {
  auto q = acl_->NewQuery()->From(table)->Where({dalven::Eq(key, value)});
  std::vector<M> rows;
  auto [cur, err] = q->Cursor();
  // Without a cursor the list stays empty, just as when no row matches.
  if (!err && cur) cur->Fetch(&rows, 0, true);
  q->Close();
  return rows;
}

void DashboardTest::RemoveAclWhere(const std::string& table, const std::string& key, const std::string& value) {
  auto q = acl_->NewQuery()->From(table)->Where({dalven::Eq(key, value)})->Delete();
  q->Exec(M());
  q->Close();
}

}  // namespace duvev_dashboard_test
