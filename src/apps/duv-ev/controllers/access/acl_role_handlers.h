// The second layer of AclController: role administration and the audit trail of the access
// administration.
//
// A role is an access-control group of "acl_groups": "SS_APP_<application id>_<NAME>" for a role of one
// hosted application, "SS_<NAME>" for a role of duv-ev as a whole. Its rights on the menu items are the
// rows of "acl_accessibility", replaced as a whole by every save, and its grants give full access (15)
// on every item it may see. Every change of a role attribute or right leaves one "acl_useraudittrail"
// row (SaveAuditTrail) and, for the attributes, an "acl_log" entry, written only once the change is
// stored.
//
// The routes pass the rights gate of "ROLEMANAGEMENT": Read for the list, the references and GetRole,
// Create or Update by the save's mode, Delete for RemoveRole; only an administrator ("Root") may give a
// role, or take from it, IsPartOfAdmin.
//
// Threads: as every controller, one object serves all requests at once and keeps no state; each request
// works on a connection of its own.
#pragma once

#include <optional>
#include <string>

#include "apps/duv-ev/controllers/access/acl_access_handlers.h"

namespace duvev::controllers {

class AclRoleHandlers : public AclAccessHandlers {
 public:
  using AclAccessHandlers::AclAccessHandlers;

  // The roles of one application (the body's page key "Key") or of all, each with "IsAvailableUser"
  // and "landingpage".
  toolkit::Value GetRoleList(wefta::WebContext& k);
  // {"GroupData": an empty role}.
  toolkit::Value GetRoleManagementReferences(wefta::WebContext& k);
  // {"GroupData": the role "Id" (empty when unknown), "AccessibilityData": its right rows}.
  toolkit::Value GetRole(wefta::WebContext& k);
  // Creates or updates a role with its right rows and grants. A failed save changes nothing. Rows only of
  // the application's own access items (the hosted application's "acl_access" items, or duv-ev's for a
  // role of duv-ev itself); any other refuses the save whole.
  toolkit::Value SaveRole(wefta::WebContext& k);
  // Removes the role document "Id" (its right rows and memberships stay); null for an unknown id.
  toolkit::Value RemoveRole(wefta::WebContext& k);

  // Writes one "acl_useraudittrail" row; nothing on success, the failure answer otherwise.
  std::optional<ResultInfo> SaveAuditTrail(wefta::WebContext& k, const std::string& appID, const std::string& id,
                                           const std::string& typeOfChange, const std::string& field,
                                           const std::string& newValue, const std::string& oldValue);

  WEFTA_CONTROLLER(AclRoleHandlers, AclAccessHandlers,
                   (GetRoleList)(GetRoleManagementReferences)(GetRole)(SaveRole)(RemoveRole))
};

}  // namespace duvev::controllers
