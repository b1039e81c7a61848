// AclController: the routes under /rud-ev/acl/, the access administration. Its routes are grouped in
// layers, each a class of its own: the configuration page (AclPageHandlers), the menu management
// (AclMenuHandlers), the user management (AclUserHandlers), the role administration (AclRoleHandlers),
// the access activity reports (AclActivityHandlers) and the reference lists, login activity workbooks
// and usage details (AclUsageHandlers), each over the one before.
#pragma once

#include "apps/rud-ev/controllers/acl/acl_usage_handlers.h"

namespace rudev::controllers {

class AclController : public AclUsageHandlers {
 public:
  using AclUsageHandlers::AclUsageHandlers;
  PXQ_CONTROLLER_INHERITING_HANDLERS(AclController, AclUsageHandlers)
};

}  // namespace rudev::controllers
