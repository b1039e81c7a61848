// The sixth layer of web-cb's AclController: the user administration. web-cb's users are the
// access-control accounts ("acl_users") that hold a "CB_" role; an account is shared with the other
// applications (its login id names the person everywhere), so these routes add, change and take away
// only web-cb's roles on it and never delete an account. Changes leave one "acl_useraudittrail" row per
// changed field and "User Management" entries in "acl_log".
//
// Every route passes the session gate (redirect to the login page) and then the rights gate of
// "CONFIGUSER": Read to read, list and export, Create or Update by the save's mode, Delete to remove. A
// refused request reads and writes nothing ("Access denied"). No answer carries a password hash.
//
// A save does every read and check before its first write, then stores the account, then its audit rows
// and entries, then the password; saves and removals touching one login id run one at a time.
#pragma once

#include "apps/web-cb/controllers/acl/acl_role_handlers.h"

namespace webcb::controllers {

class AclUserHandlers : public AclRoleHandlers {
 public:
  using AclRoleHandlers::AclRoleHandlers;

  // {"UserId"}: the account of that login id, stored form without "password".
  toolkit::Value GetUserbyUserId(wefta::WebContext& k);
  // The accounts holding a "CB_" role, stored form without "password".
  toolkit::Value GetUserList(wefta::WebContext& k);
  // {"GroupList": the "CB_" roles, "RegionList": the regions by country, "UserData": a blank account}.
  toolkit::Value GetUserManagementReferences(wefta::WebContext& k);
  // {"Id"}: the account of that id, stored form without "password".
  toolkit::Value GetUser(wefta::WebContext& k);
  // {"Mode", "Data", "PreviousGroup"}: gives the account of the posted login id its web-cb role beside
  // its roles of the other applications, with the posted details; a new person gets a new account; a
  // non-empty password is set. Only web-cb's roles are given (a posted role of another application the
  // account does not hold already refuses the save); the account's other roles stay as stored. On an
  // account holding roles of other applications the password, login id, e-mail, state and login type
  // are not changed here (refused, nothing stored); an account holding no web-cb role is not changed.
  toolkit::Value SaveUser(wefta::WebContext& k);
  // {"Id"}: takes every "CB_" role from the account; the account after the change (record form, empty
  // password), JSON null when there is none; refused for an account holding no web-cb role.
  toolkit::Value RemoveUser(wefta::WebContext& k);
  // The user workbook in the download folder; the file name written.
  toolkit::Value ExportXLSUserManagement(wefta::WebContext& k);

  WEFTA_CONTROLLER(AclUserHandlers, AclRoleHandlers,
                   (GetUserbyUserId)(GetUserList)(GetUserManagementReferences)(GetUser)(SaveUser)(RemoveUser)(
                       ExportXLSUserManagement))
};

}  // namespace webcb::controllers
