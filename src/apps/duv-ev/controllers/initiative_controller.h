// InitiativeController: the routes under /duv-ev/initiative/ (initiative register and initiative workbook import).
#pragma once

#include "apps/duv-ev/controllers/app_controller.h"

namespace duvev::controllers {

class InitiativeController : public AppController {
 public:
  using AppController::AppController;
  DUVEV_CONTROLLER_WITHOUT_OWN_HANDLERS(InitiativeController)
};

}  // namespace duvev::controllers
