// MenuSettingController: the routes under /rud-ev/menusetting/, the top-menu settings. Its handlers are declared here and
// defined in the files of this folder as their module is built; until then it serves no route.
#pragma once

#include "apps/rud-ev/controllers/base/app_controller.h"

namespace rudev::controllers {

class MenuSettingController : public AppController {
 public:
  using AppController::AppController;
  RUDEV_CONTROLLER_WITHOUT_OWN_HANDLERS(MenuSettingController)
};

}  // namespace rudev::controllers
