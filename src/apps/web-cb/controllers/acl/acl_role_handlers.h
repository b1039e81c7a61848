// The fifth layer of web-cb's AclController: the role administration. A role is an access-control group
// whose id begins with "CB_"; what it may do is kept twice, as its rights rows ("acl_accessibility", one
// per menu item with seven rights in each of the scopes Global, Region and Country) and as the group's
// grants (15 on every open item and its parent), which the menus are built from.
//
// Every route passes the session gate (redirect to the login page) and then the rights gate of
// "CONFIGROLE": Read to list, read and export, Create or Update by the save's mode, Delete to remove. A
// refused request reads and writes nothing ("Access denied"). Saves and removals write their audit entry
// ("Role Management") before the body is read, so requests that then fail are audited too.
//
// A save writes the new rows first, then the role, then removes the previous rows; a failure part-way
// takes back what it wrote, so the previous rows and grants stay in force. Saves and removals of one
// role id run one at a time (a lock per role id); other role ids and reads do not wait.
#pragma once

#include "apps/web-cb/controllers/acl/acl_activity_handlers.h"

namespace webcb::controllers {

class AclRoleHandlers : public AclActivityHandlers {
 public:
  using AclActivityHandlers::AclActivityHandlers;

  // Every "CB_" role as stored, each with "IsAvailableUser": whether some user holds it.
  toolkit::Value GetRoleList(wefta::WebContext& k);
  // {"GroupData": a blank role in the record form}.
  toolkit::Value GetRoleManagementReferences(wefta::WebContext& k);
  // web-cb's menu items (those whose applications hold "web-cb"), which a role's rights rows are made
  // over, as stored, sorted by "index".
  toolkit::Value GetRoleMenuList(wefta::WebContext& k);
  // {"Id"}: {"GroupData": the role (blank when none has the id or it is another application's),
  // "AccessibilityData": its rights rows}.
  toolkit::Value GetRole(wefta::WebContext& k);
  // {"Mode", "Data", "Accessibility"}: the role "CB_" + the upper-case posted id with its rows and grants;
  // "create" starts a new role (one of the same id keeps the keys this route does not set), any other mode
  // changes a stored one. A row of an access id that is none of web-cb's menu items refuses the save whole
  // (appshared::CheckOwnAccessIDs), nothing stored.
  toolkit::Value SaveRole(wefta::WebContext& k);
  // {"Id"}: removes a web-cb role that no user holds, with its rights rows; the removed role in the record
  // form, JSON null when there is none; a role of another application is refused.
  toolkit::Value RemoveRole(wefta::WebContext& k);
  // The role workbook in the download folder; the file name written.
  toolkit::Value ExportXLSRoleManagemet(wefta::WebContext& k);

  WEFTA_CONTROLLER(AclRoleHandlers, AclActivityHandlers,
                   (GetRoleList)(GetRoleManagementReferences)(GetRoleMenuList)(GetRole)(SaveRole)(RemoveRole)(
                       ExportXLSRoleManagemet))
};

}  // namespace webcb::controllers
