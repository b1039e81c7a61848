// MenuSettingController: the routes under /web-cb/menusetting/ (the menu settings). Until its handlers come it serves only the
// routes every controller answers.
#pragma once

#include "apps/web-cb/controllers/base/app_controller.h"

namespace webcb::controllers {

class MenuSettingController : public AppController {
 public:
  using AppController::AppController;
  WEBCB_CONTROLLER_WITHOUT_OWN_HANDLERS(MenuSettingController)
};

}  // namespace webcb::controllers
