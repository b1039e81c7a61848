// InitiativeMasterController: the routes under /duv-ev/initiativemaster/ (initiative master grid and its workbook export).
#pragma once

#include "apps/duv-ev/controllers/app_controller.h"

namespace duvev::controllers {

class InitiativeMasterController : public AppController {
 public:
  using AppController::AppController;
  DUVEV_CONTROLLER_WITHOUT_OWN_HANDLERS(InitiativeMasterController)
};

}  // namespace duvev::controllers
