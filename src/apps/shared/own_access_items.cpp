#include "apps/shared/own_access_items.h"

#include <set>

#include "apps/shared/store_reads.h"

namespace appshared {

std::string ForeignAccessMessage(const std::vector<std::string>& foreign) {
  std::string names;
  for (const auto& id : foreign) names += (names.empty() ? "" : ", ") + (id.empty() ? std::string("(no id)") : id);
  return "Nothing was saved: the rights rows name access items that are not this application's (" + names + ").";
}

toolkit::Error CheckOwnAccessIDs(const dalven::ConnectionPtr& acl, const dalven::Filters& ownItems,
                                 const std::vector<std::string>& accessIDs) {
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
  std::set<std::string> named;
  for (const auto& id : accessIDs)
    if (!own.count(id) && named.insert(id).second) foreign.push_back(id);
  if (foreign.empty()) return {};
  return toolkit::Error(ForeignAccessMessage(foreign));
}

}  // namespace appshared
