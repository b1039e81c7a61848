// The fourth layer of rud-ev's AclController: the role administration. A rud-ev role is an
// access-control group whose id begins with "RB_" (any letter case); what it may do is kept twice, as
// its rights rows ("acl_accessibility", one per menu item with the rights of the scopes Global, Region
// and Country) and as the group's grants (15 on every open item, its parent and "LOGOUT"), which the
// menus are built from.
//
// Every route passes the session gate and then the rights gate of "RBCONFIGROLE": Read to list, read
// and export, Create for a save in mode "create", Update for any other save, Delete to remove; a refusal
// is "Access denied" and reads and writes nothing. Saves and removals write their audit entry ("Role
// Management") before the body is read, so requests that then fail are audited too.
//
// A save carries rows only for rud-ev's own menu items (ids beginning with "RB", and "LOGOUT"): any
// other refuses it whole, nothing stored. It works every row out in memory, writes the new rows, removes
// the earlier ones by id and stores the role last; a failure part-way takes back what it wrote, so the
// role keeps its previous rights. Setting or changing "IsPartOfAdmin" needs a rud-ev administrator. Saves
// and removals of one role run one at a time; a save that changes the grants reconciles the
// productivity records (BaseController::ReconGPUser).
#pragma once

#include "apps/rud-ev/controllers/acl/acl_user_handlers.h"

namespace rudev::controllers {

class AclRoleHandlers : public AclUserHandlers {
 public:
  using AclUserHandlers::AclUserHandlers;

  // Every "RB_" role as stored, each with "IsAvailableUser": whether some account holds it.
  toolkit::Value GetRoleList(wefta::WebContext& k);
  // {"GroupData": a blank role under its JSON keys}.
  toolkit::Value GetRoleManagementReferences(wefta::WebContext& k);
  // The items a role's rights rows are made over: rud-ev's menu items and "LOGOUT", by "index".
  toolkit::Value GetRoleMenuList(wefta::WebContext& k);
  // {"Id"}: {"GroupData": the role (blank when none has the id or it is not rud-ev's),
  // "AccessibilityData": its rights rows}.
  toolkit::Value GetRole(wefta::WebContext& k);
  // {"Mode", "Data", "Accessibility"}: the role "RB_" + the upper-case posted "_id" with its rows and
  // grants; "create" starts a new role ("Role already exists" when the id is taken), any other mode
  // changes a stored one.
  toolkit::Value SaveRole(wefta::WebContext& k);
  // {"Id"}: removes the rud-ev role of that id and answers it; JSON null when there is none. Its rights
  // rows and the accounts holding it are left as they are; a role of another application is refused.
  toolkit::Value RemoveRole(wefta::WebContext& k);
  // The role workbook in the download folder; the file name written.
  toolkit::Value ExportXLSRoleManagemet(wefta::WebContext& k);

  WEFTA_CONTROLLER(AclRoleHandlers, AclUserHandlers,
                   (GetRoleList)(GetRoleManagementReferences)(GetRoleMenuList)(GetRole)(SaveRole)(RemoveRole)(
                       ExportXLSRoleManagemet))
};

}  // namespace rudev::controllers
