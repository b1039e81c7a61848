// NotificationController: the routes under /duv-ev/notification/ (base controller, search and notifications).
#pragma once

#include "apps/duv-ev/controllers/app_controller.h"

namespace duvev::controllers {

class NotificationController : public AppController {
 public:
  using AppController::AppController;
  DUVEV_CONTROLLER_WITHOUT_OWN_HANDLERS(NotificationController)
};

}  // namespace duvev::controllers
