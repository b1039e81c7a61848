/*
 * Both checks come down to one set difference: the given ids minus the "_id" texts read from
 * "acl_access", with whatever is left turned into the refusal text. The role check takes out the
 * logout entry, builds a filter from the application's menu prefix and passes the rest to the
 * general check.
 */
#include "apps/shared/own_access_items.h"

#include <set>

#include "apps/shared/account_admin.h"
#include "apps/shared/store_reads.h"
#include "dalven/filter.h"

namespace appshared {

namespace {
constexpr const char* kLogoutItem = "LOGOUT";  // the logout entry every application's roles carry
}  // namespace

std::string ForeignAccessMessage(const std::vector<std::string>& foreign) {
  std::string names;
  // An empty id is replaced before it is joined, so it stays visible and `names` is empty only at
  // the first entry: "A" and "" give "A, (no id)".
  for (const auto& id : foreign) names += (names.empty() ? "" : ", ") + (id.empty() ? std::string("(no id)") : id);
  return "Nothing was saved: the rights rows name access items that are not this application's (" + names + ").";
}

toolkit::Error CheckOwnAccessIDs(const dalven::ConnectionPtr& acl, const dalven::Filters& ownItems,
                                 const std::vector<std::string>& accessIDs) {
  // Tested before the connection, so a null connection is an error only when there are ids to
  // check.
  if (accessIDs.empty()) return {};
  if (!acl) return toolkit::Error("No access-control connection");
  auto [items, err] = ReadAll(acl, "acl_access", ownItems, {}, {"_id"});
  if (err) return err;
  std::set<std::string> own;
  for (const auto& item : items) {
    const toolkit::Value id = item.Get("_id");
    if (id.IsString()) own.insert(id.Str());
  }
  std::vector<std::string> foreign;
  // Names each foreign id once, in the order given: X, Y, X is reported as "X, Y".
  std::set<std::string> named;
  for (const auto& id : accessIDs)
    if (!own.count(id) && named.insert(id).second) foreign.push_back(id);
  if (foreign.empty()) return {};
  return toolkit::Error(ForeignAccessMessage(foreign));
}

toolkit::Error CheckRoleAccessIDs(const dalven::ConnectionPtr& acl, Application app,
                                  const std::vector<std::string>& accessIDs) {
  // A list holding nothing but logout entries ends up empty here and passes without a read.
  std::vector<std::string> checked;
  for (const std::string& id : accessIDs)
    if (id != kLogoutItem) checked.push_back(id);
  const std::string_view prefix = MenuPrefix(app);
  // An application without a menu prefix names items otherwise: none passes here.
  if (prefix.empty()) return checked.empty() ? toolkit::Error() : toolkit::Error(ForeignAccessMessage(checked));
  return CheckOwnAccessIDs(acl, {dalven::Startwith("_id", std::string(prefix))}, checked);
}

}  // namespace appshared
