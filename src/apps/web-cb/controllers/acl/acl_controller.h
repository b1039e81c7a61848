// AclController: the routes under /web-cb/acl/. Its routes are grouped in layers, each a class of its
// own: the configuration page and the cipher tool (AclPageHandlers), the client action logs
// (AclLogHandlers), the menu administration (AclMenuHandlers), the access activity reports
// (AclActivityHandlers) and the role administration (AclRoleHandlers).
#pragma once

#include "apps/web-cb/controllers/acl/acl_role_handlers.h"

namespace webcb::controllers {

class AclController : public AclRoleHandlers {
 public:
  using AclRoleHandlers::AclRoleHandlers;
  WEBCB_CONTROLLER_INHERITING_HANDLERS(AclController, AclRoleHandlers)
};

}  // namespace webcb::controllers
