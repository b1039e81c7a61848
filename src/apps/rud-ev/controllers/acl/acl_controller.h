// AclController: the routes under /rud-ev/acl/, the access administration. Its routes are grouped in
// layers, each a class of its own: the configuration page (AclPageHandlers), the menu management
// (AclMenuHandlers), the user management (AclUserHandlers), the role administration (AclRoleHandlers) and
// the access activity reports (AclActivityHandlers), each over the one before.
#pragma once

#include "apps/rud-ev/controllers/acl/acl_activity_handlers.h"

namespace rudev::controllers {

class AclController : public AclActivityHandlers {
 public:
  using AclActivityHandlers::AclActivityHandlers;
  PXQ_CONTROLLER_INHERITING_HANDLERS(AclController, AclActivityHandlers)
};

}  // namespace rudev::controllers
