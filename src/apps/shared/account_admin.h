// The one rule of the business applications' administrations of accounts, roles and menu items over the
// shared access-control database (accounts "acl_users", roles "acl_groups", menu items "acl_access"):
//   - a save writes only the roles of the saving application: a new role's id carries the application's
//     mark (RolePrefix), and a posted or stored role of another application is refused whole;
//   - it names only the application's own menu items (rud-ev's ids begin with its menu prefix);
//   - it changes only the account's groups of the application: the account's other groups stay as
//     stored, and a posted group of another application that the account does not hold already refuses
//     the save;
//   - it sets a password only on an account whose every group is the application's
//     (RoleScope::ManagesAccount; account_reach.h for the sign-in parts);
//   - it never makes a second account of a login id: a new account, or one renamed, whose login id
//     another account holds is refused ("acl user is exist", as the access control itself says).
// Every user, role, group, menu and system-administration save of rud-ev and web-cb calls these, each
// with its application passed in; the refusals come before anything is written.
//
// Stateless; safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "apps/shared/role_application.h"
#include "dalven/connection.h"
#include "dalven/filter.h"
#include "toolkit/error.h"
#include "toolkit/m.h"

namespace appshared {

// The access control's own words for a login id that another account holds.
inline constexpr const char* kLoginTaken = "acl user is exist";

// The groups an account holds after a save of the scope's roles: its stored groups outside the scope, in
// their order, then the posted groups of the scope (each once). `foreign` lists the posted groups outside
// the scope that the stored account does not hold: any of them refuses the save.
struct GroupsAfterSave {
  std::vector<std::string> groups;
  std::vector<std::string> foreign;
};
GroupsAfterSave GroupsSavedBy(const RoleScope& own, const std::vector<std::string>& stored,
                              const std::vector<std::string>& posted);

// The refusal of posted groups of other applications: "Only <application>'s roles are given here; <ids>
// belongs to another application and is given there."
std::string ForeignGroupsMessage(Application app, const std::vector<std::string>& foreign);

// Whether an account other than those of `exceptIDs` holds the login id (compared as stored), read from
// "acl_users"; a failed read is its error. An empty login id is always refused by the callers before.
std::pair<bool, toolkit::Error> LoginHeldByAnother(const dalven::ConnectionPtr& acl, const std::string& loginID,
                                                   const std::vector<std::string>& exceptIDs);

// The filter of the application's accounts: those holding one of its roles (the starts-with filter ignores
// letter case and matches a list when one of its items does). An application's lists and reports show only
// these; the portal's administration shows every account.
dalven::FilterPtr AccountsOf(Application app);

// Whether the text is blank (empty or only spaces, tabs and line ends): no login id.
bool BlankText(std::string_view text);

// The beginning of the application's menu item ids: "RB" for rud-ev; "" for the others, which tell their
// items apart otherwise (web-cb's are those whose applications hold "web-cb").
std::string_view MenuPrefix(Application app);

// Whether the menu item id is the application's: it begins with the application's menu prefix, letter
// case aside (the list's starts-with filter ignores it too). An empty id is no application's.
bool OwnMenuID(Application app, std::string_view id);

// Whether a menu item is another application's, for an application that tells its items by their
// applications (web-cb): the id carries another application's menu prefix (rud-ev's "RB"), or the item
// names applications and the application is none of them. An item that names none is nobody's in
// particular and stays the application's to change.
bool MenuItemOfAnother(Application app, std::string_view id, const std::vector<std::string>& itemApplications);

// Whether a stored menu item row ("acl_access" keys) is the application's, as its lists show them: for
// rud-ev one of its ids; for the others an item whose "application" (a list, or one text) names the
// application and whose id carries no other application's menu prefix. An item naming no application is
// listed by none (the portal's administration lists every item).
bool MenuRowOf(Application app, const toolkit::M& row);

// The id of a new role of the application: its mark and a fresh object id's 24 hex digits ("RB_5f…").
std::string NewRoleID(Application app);

}  // namespace appshared
