// AclController: the routes under /rud-ev/acl/, the access administration. Its routes are grouped in
// layers, each a class of its own: the configuration page (AclPageHandlers), the menu management
// (AclMenuHandlers), the user management (AclUserHandlers) and the role administration (AclRoleHandlers);
// the access activity reports follow as further layers.
#pragma once

#include "apps/rud-ev/controllers/acl/acl_role_handlers.h"

namespace rudev::controllers {

class AclController : public AclRoleHandlers {
 public:
  using AclRoleHandlers::AclRoleHandlers;
  PXQ_CONTROLLER_INHERITING_HANDLERS(AclController, AclRoleHandlers)
};

}  // namespace rudev::controllers
