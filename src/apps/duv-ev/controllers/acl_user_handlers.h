// The third layer of AclController: user administration and the user save.
#pragma once

#include "apps/duv-ev/controllers/acl_role_handlers.h"

namespace duvev::controllers {

class AclUserHandlers : public AclRoleHandlers {
 public:
  using AclRoleHandlers::AclRoleHandlers;
  DUVEV_CONTROLLER_INHERITING_HANDLERS(AclUserHandlers, AclRoleHandlers)
};

}  // namespace duvev::controllers
