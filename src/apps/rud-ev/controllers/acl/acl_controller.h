// AclController: the routes under /rud-ev/acl/, the access administration. Its routes are grouped in
// layers, each a class of its own: the configuration page (AclPageHandlers), the menu management
// (AclMenuHandlers) and the user management (AclUserHandlers); the role administration and the access
// activity reports follow as further layers.
#pragma once

#include "apps/rud-ev/controllers/acl/acl_user_handlers.h"

namespace rudev::controllers {

class AclController : public AclUserHandlers {
 public:
  using AclUserHandlers::AclUserHandlers;
  PXQ_CONTROLLER_INHERITING_HANDLERS(AclController, AclUserHandlers)
};

}  // namespace rudev::controllers
