// DashboardController: the routes under /duv-ev/dashboard/ (dashboard landing, initiative panel, Gantt export and comments).
#pragma once

#include "apps/duv-ev/controllers/app_controller.h"

namespace duvev::controllers {

class DashboardController : public AppController {
 public:
  using AppController::AppController;
  DUVEV_CONTROLLER_WITHOUT_OWN_HANDLERS(DashboardController)
};

}  // namespace duvev::controllers
