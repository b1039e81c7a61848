// TaskController: the routes under /duv-ev/task/ (overview and change dashboard, action items and tasks).
#pragma once

#include "apps/duv-ev/controllers/app_controller.h"

namespace duvev::controllers {

class TaskController : public AppController {
 public:
  using AppController::AppController;
  DUVEV_CONTROLLER_WITHOUT_OWN_HANDLERS(TaskController)
};

}  // namespace duvev::controllers
