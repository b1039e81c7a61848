// InitiativeOwnerController: the routes under /duv-ev/initiativeowner/ (initiative master grid, owners and reference data).
#pragma once

#include "apps/duv-ev/controllers/app_controller.h"

namespace duvev::controllers {

class InitiativeOwnerController : public AppController {
 public:
  using AppController::AppController;
  DUVEV_CONTROLLER_WITHOUT_OWN_HANDLERS(InitiativeOwnerController)
};

}  // namespace duvev::controllers
