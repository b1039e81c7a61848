// LoginController: the routes under /rud-ev/login/, the legacy login. Its handlers are declared here and
// defined in the files of this folder as their module is built; until then it serves no route.
#pragma once

#include "apps/rud-ev/controllers/base/app_controller.h"

namespace rudev::controllers {

class LoginController : public AppController {
 public:
  using AppController::AppController;
  RUDEV_CONTROLLER_WITHOUT_OWN_HANDLERS(LoginController)
};

}  // namespace rudev::controllers
