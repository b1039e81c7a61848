// InitiativestagingController: the routes under /duv-ev/initiativestaging/ (initiative staging review and publish).
#pragma once

#include "apps/duv-ev/controllers/app_controller.h"

namespace duvev::controllers {

class InitiativestagingController : public AppController {
 public:
  using AppController::AppController;
  DUVEV_CONTROLLER_WITHOUT_OWN_HANDLERS(InitiativestagingController)
};

}  // namespace duvev::controllers
