// The third layer of rud-ev's AclController: the user management. rud-ev's users are the access-control
// accounts ("acl_users") that hold a retail role ("RB_", any letter case); an account is shared with the
// other applications (one login id may have several records), so these routes give, change and take away
// only retail roles and never delete an account. A save or removal leaves its "acl_useraudittrail" rows
// and "User Management" entries in "acl_log", then brings the productivity pseudo-group records in step
// (BaseController::ReconGPUser).
//
// Every route passes the session gate and then the rights gate of "RBCONFIGUSER": Read for the three
// reads, Create for a save in mode "create", Update for any other save, Delete for a removal; a refusal
// is "Access denied" and reads and writes nothing. No answer carries a password hash.
//
// A save does every read and check before its first write (refusals, "Access denied" with the reason
// under Data "Reason"): it gives only retail roles (a group of another application only when the stored
// record already holds it, and then keeps it as stored); it changes only records that hold a retail role;
// retail roles of the administration ("ispartofadmin"), and records holding one, are given and changed by
// rud-ev administrators only; it changes the password and sign-in (login id, e-mail, login type,
// state) only of an account whose every group is rud-ev's; and a new user, or one renamed, whose login id
// an account other than the record and the retail holder holds is refused ("acl user is exist": no second
// account of a login id; the shared rule of apps/shared/account_admin.h). Then it stores the record, its
// audit rows (the edited full name and e-mail too when the holder keeps its own) and
// entries, the password (the access control's slow hash), and reconciles. Saves and removals touching
// one login id run one at a time.
#pragma once

#include "apps/rud-ev/controllers/acl/acl_menu_handlers.h"

namespace rudev::controllers {

class AclUserHandlers : public AclMenuHandlers {
 public:
  using AclMenuHandlers::AclMenuHandlers;

  // Every stored account holding a retail role, as stored, without "password".
  toolkit::Value GetUserList(wefta::WebContext& k);
  // {"GroupList": the roles whose id begins with "RB", "RegionList": the main database's regions by
  // Country, "UserData": a blank user under its JSON keys}.
  toolkit::Value GetUserManagementReferences(wefta::WebContext& k);
  // {"Id"}: the account of that stored "id", without "password".
  toolkit::Value GetUser(wefta::WebContext& k);
  // {"Mode", "Data", "PreviousGroup"}: a new user ("create") or a change of the account of Data's "_id";
  // a login id that a retail user holds already is merged into that holder. A form fault answers the
  // message with Data {"Field"}.
  toolkit::Value SaveUser(wefta::WebContext& k);
  // {"Id"}: takes the retail roles away from the account of that "_id" and answers it; JSON null when
  // there is none.
  toolkit::Value RemoveUser(wefta::WebContext& k);

  // The user workbooks (acl_user_workbooks.cpp), each written into the download folder under a name of
  // its own ("<title> <local yyyymmddhhmmss>.xlsx", " (2)" ... when taken) and answered with that name;
  // a workbook that cannot be written answers the failure and leaves no file. Read right of
  // "RBCONFIGUSER".
  // "User Metrics Report": the retail users with their profile and latest login (one grouped read).
  toolkit::Value ExportXLSUserManagement(wefta::WebContext& k);
  // "User Management Users Report": the retail users' login type, names, geography, first role, state.
  toolkit::Value GetDataXls(wefta::WebContext& k);
  // "User Login Activity": the retail users' sessions the login-activity criteria of the body select (a
  // body that does not decode selects by none); grid fields that are no stored session key give no
  // condition and no sort key.
  toolkit::Value DownloadAllExcel(wefta::WebContext& k);

  WEFTA_CONTROLLER(AclUserHandlers, AclMenuHandlers,
                   (GetUserList)(GetUserManagementReferences)(GetUser)(SaveUser)(RemoveUser)(ExportXLSUserManagement)(
                       GetDataXls)(DownloadAllExcel))
};

}  // namespace rudev::controllers
