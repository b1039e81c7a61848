// OverviewController: the routes under /duv-ev/overview/ (overview and change dashboard, action items and tasks).
#pragma once

#include "apps/duv-ev/controllers/app_controller.h"

namespace duvev::controllers {

class OverviewController : public AppController {
 public:
  using AppController::AppController;
  DUVEV_CONTROLLER_WITHOUT_OWN_HANDLERS(OverviewController)
};

}  // namespace duvev::controllers
