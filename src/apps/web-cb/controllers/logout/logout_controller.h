// LogoutController: the routes under /web-cb/logout/ (the legacy logout). Until its handlers come it serves only the
// routes every controller answers.
#pragma once

#include "apps/web-cb/controllers/base/app_controller.h"

namespace webcb::controllers {

class LogoutController : public AppController {
 public:
  using AppController::AppController;
  WEBCB_CONTROLLER_WITHOUT_OWN_HANDLERS(LogoutController)
};

}  // namespace webcb::controllers
