// The administrations' one rule over accounts, roles and menu items.
#include "apps/shared/account_admin.h"

#include <algorithm>

#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "toolkit/object_id.h"
#include "toolkit/text_case.h"

namespace appshared {

namespace {

bool Holds(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

// Sorts the posted groups in one pass. With a and b in the scope, stored {x, a} and posted {b, b,
// y} give groups {x, b} and foreign {y}: a goes because it was not posted again.
GroupsAfterSave GroupsSavedBy(const RoleScope& own, const std::vector<std::string>& stored,
                              const std::vector<std::string>& posted) {
  GroupsAfterSave out;
  out.groups = own.Others(stored);
  for (const std::string& g : posted) {
    if (own.Holds(g)) {
      if (!Holds(out.groups, g)) out.groups.push_back(g);
    } else if (!Holds(stored, g) && !Holds(out.foreign, g)) {
      // Reached only for a group the stored account lacks; one it already holds outside the scope
      // is in out.groups through Others, so posting it back refuses nothing.
      out.foreign.push_back(g);
    }
  }
  return out;
}

std::string ForeignGroupsMessage(Application app, const std::vector<std::string>& foreign) {
  std::string names;
  for (const std::string& g : foreign) names += (names.empty() ? "" : ", ") + (g.empty() ? std::string("(no id)") : g);
  return "Only " + std::string(ApplicationName(app)) + "'s roles are given here; " + names +
         " belongs to another application and is given there.";
}

std::pair<bool, toolkit::Error> LoginHeldByAnother(const dalven::ConnectionPtr& acl, const std::string& loginID,
                                                   const std::vector<std::string>& exceptIDs) {
  if (!acl) return {false, toolkit::Error("No access-control connection")};
  // Only the ids are fetched, since a row counts only when its _id is not among exceptIDs; putting
  // the saved account's own id there keeps it from clashing with itself.
  auto [rows, err] = ReadAll(acl, "acl_users", {dalven::Eq("loginid", loginID)}, {}, {"_id"});
  if (err) return {false, err};
  for (const toolkit::M& row : rows)
    if (!Holds(exceptIDs, row.GetString("_id"))) return {true, {}};
  return {false, {}};
}

dalven::FilterPtr AccountsOf(Application app) { return dalven::Startwith("groups", RolePrefix(app)); }

bool BlankText(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

std::string_view MenuPrefix(Application app) {
  switch (app) {
    case Application::RudEv:
      return "RB";
    case Application::WebCb:
    case Application::DuvEv:
    case Application::Portal:
      break;
  }
  return "";
}

bool OwnMenuID(Application app, std::string_view id) {
  const std::string_view prefix = MenuPrefix(app);
  // An application without a prefix owns no id by this test; if the empty prefix went on, it would
  // match every id.
  if (prefix.empty() || id.size() < prefix.size()) return false;
  // Only the id is raised to capitals, so a prefix in MenuPrefix must itself be written in
  // capitals: "rb12" gives "RB" and matches.
  return toolkit::UpperText(std::string(id.substr(0, prefix.size()))) == prefix;
}

bool MenuItemOfAnother(Application app, std::string_view id, const std::vector<std::string>& itemApplications) {
  for (Application other : {Application::RudEv, Application::WebCb, Application::DuvEv})
    if (other != app && OwnMenuID(other, id)) return true;
  if (itemApplications.empty()) return false;
  return std::find(itemApplications.begin(), itemApplications.end(), ApplicationName(app)) == itemApplications.end();
}

bool MenuRowOf(Application app, const toolkit::M& row) {
  const std::string id = row.GetString("_id");
  if (!MenuPrefix(app).empty()) return OwnMenuID(app, id);
  std::vector<std::string> named;
  const toolkit::Value held = row.Get("application");
  if (held.IsString()) named.push_back(held.Str());
  for (const toolkit::Value& a : held.Items())
    if (a.IsString()) named.push_back(a.Str());
  // The emptiness test has to stand here: MenuItemOfAnother answers false for an item that names
  // no application, so without it such an item would be listed by each application that has no
  // prefix.
  return !named.empty() && !MenuItemOfAnother(app, id, named);
}

std::string NewRoleID(Application app) { return RolePrefix(app) + toolkit::ObjectId::New().Hex(); }

}  // namespace appshared
