// AclController: the routes under /web-cb/acl/. Its routes are grouped in layers, each a class of its
// own: the configuration page and the cipher tool (AclPageHandlers), the client action logs
// (AclLogHandlers), the menu administration (AclMenuHandlers), the access activity reports
// (AclActivityHandlers), the role administration (AclRoleHandlers) and the user administration
// (AclUserHandlers).
#pragma once

#include "apps/web-cb/controllers/acl/acl_user_handlers.h"

namespace webcb::controllers {

class AclController : public AclUserHandlers {
 public:
  using AclUserHandlers::AclUserHandlers;
  WEBCB_CONTROLLER_INHERITING_HANDLERS(AclController, AclUserHandlers)
};

}  // namespace webcb::controllers
