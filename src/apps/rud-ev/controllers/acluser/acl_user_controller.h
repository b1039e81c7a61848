// AclUserController: the routes under /rud-ev/acluser/, the login through the access control, the password reset, the top menu and the user records. Its handlers are declared here and
// defined in the files of this folder as their module is built; until then it serves no route.
#pragma once

#include "apps/rud-ev/controllers/base/app_controller.h"

namespace rudev::controllers {

class AclUserController : public AppController {
 public:
  using AppController::AppController;
  RUDEV_CONTROLLER_WITHOUT_OWN_HANDLERS(AclUserController)
};

}  // namespace rudev::controllers
