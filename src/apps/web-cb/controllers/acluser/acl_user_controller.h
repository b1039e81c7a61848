// AclUserController: the routes under /web-cb/acluser/ (the login against the access control, the login page, logout, password reset and the top menu). Its
// routes are grouped in layers, each a class of its own: the password reset and the new password
// (AclUserPasswordHandlers).
#pragma once

#include "apps/web-cb/controllers/acluser/password_handlers.h"

namespace webcb::controllers {

class AclUserController : public AclUserPasswordHandlers {
 public:
  using AclUserPasswordHandlers::AclUserPasswordHandlers;
  WEBCB_CONTROLLER_INHERITING_HANDLERS(AclUserController, AclUserPasswordHandlers)
};

}  // namespace webcb::controllers
