// AclController: the routes under /web-cb/acl/. Its routes are grouped in layers, each a class of its
// own: the configuration page and the cipher tool (AclPageHandlers), the client action logs
// (AclLogHandlers), the menu administration (AclMenuHandlers) and the access activity reports
// (AclActivityHandlers).
#pragma once

#include "apps/web-cb/controllers/acl/acl_activity_handlers.h"

namespace webcb::controllers {

class AclController : public AclActivityHandlers {
 public:
  using AclActivityHandlers::AclActivityHandlers;
  WEBCB_CONTROLLER_INHERITING_HANDLERS(AclController, AclActivityHandlers)
};

}  // namespace webcb::controllers
