// AclController: the routes under /web-cb/acl/. Its routes are grouped in layers, each a class of its
// own: the configuration page and the cipher tool (AclPageHandlers), the client action logs
// (AclLogHandlers) and the menu administration (AclMenuHandlers).
#pragma once

#include "apps/web-cb/controllers/acl/acl_menu_handlers.h"

namespace webcb::controllers {

class AclController : public AclMenuHandlers {
 public:
  using AclMenuHandlers::AclMenuHandlers;
  WEBCB_CONTROLLER_INHERITING_HANDLERS(AclController, AclMenuHandlers)
};

}  // namespace webcb::controllers
