// TaskController: the routes under /rud-ev/task/, the tasks. Its handlers are declared here and
// defined in the files of this folder as their module is built; until then it serves no route.
#pragma once

#include "apps/rud-ev/controllers/base/app_controller.h"

namespace rudev::controllers {

class TaskController : public AppController {
 public:
  using AppController::AppController;
  RUDEV_CONTROLLER_WITHOUT_OWN_HANDLERS(TaskController)
};

}  // namespace rudev::controllers
