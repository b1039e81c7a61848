// TaskController: the routes under /web-cb/task/ (the tasks of the life-cycle grid). Until its handlers come it serves only the
// routes every controller answers.
#pragma once

#include "apps/web-cb/controllers/base/app_controller.h"

namespace webcb::controllers {

class TaskController : public AppController {
 public:
  using AppController::AppController;
  WEBCB_CONTROLLER_WITHOUT_OWN_HANDLERS(TaskController)
};

}  // namespace webcb::controllers
