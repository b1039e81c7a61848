// AclController: the routes under /rud-ev/acl/, the access administration. Its routes are grouped in
// layers, each a class of its own: the configuration page (AclPageHandlers) and the menu management
// (AclMenuHandlers); the role and user administration and the access activity reports follow as
// further layers.
#pragma once

#include "apps/rud-ev/controllers/acl/acl_menu_handlers.h"

namespace rudev::controllers {

class AclController : public AclMenuHandlers {
 public:
  using AclMenuHandlers::AclMenuHandlers;
  PXQ_CONTROLLER_INHERITING_HANDLERS(AclController, AclMenuHandlers)
};

}  // namespace rudev::controllers
