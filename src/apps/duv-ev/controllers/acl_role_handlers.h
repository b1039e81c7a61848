// The second layer of AclController: role administration and the audit trail of the access
// administration.
#pragma once

#include <optional>
#include <string>

#include "apps/duv-ev/controllers/acl_access_handlers.h"

namespace duvev::controllers {

class AclRoleHandlers : public AclAccessHandlers {
 public:
  using AclAccessHandlers::AclAccessHandlers;
  DUVEV_CONTROLLER_INHERITING_HANDLERS(AclRoleHandlers, AclAccessHandlers)

  // Writes one "acl_useraudittrail" row; nothing on success, the failure answer otherwise.
  std::optional<ResultInfo> SaveAuditTrail(wefta::WebContext& k, const std::string& appID, const std::string& id,
                                           const std::string& typeOfChange, const std::string& field,
                                           const std::string& newValue, const std::string& oldValue);
};

}  // namespace duvev::controllers
