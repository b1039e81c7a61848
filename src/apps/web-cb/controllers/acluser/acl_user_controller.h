// AclUserController: the routes under /web-cb/acluser/ (the login against the access control, the login page, logout, password reset and the top menu). Until its handlers come it serves only the
// routes every controller answers.
#pragma once

#include "apps/web-cb/controllers/base/app_controller.h"

namespace webcb::controllers {

class AclUserController : public AppController {
 public:
  using AppController::AppController;
  WEBCB_CONTROLLER_WITHOUT_OWN_HANDLERS(AclUserController)
};

}  // namespace webcb::controllers
