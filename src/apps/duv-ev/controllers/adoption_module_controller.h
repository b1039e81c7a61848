// AdoptionModuleController: the routes under /duv-ev/adoptionmodule/ (adoption tracking, country analysis and metric masters).
#pragma once

#include "apps/duv-ev/controllers/app_controller.h"

namespace duvev::controllers {

class AdoptionModuleController : public AppController {
 public:
  using AppController::AppController;
  DUVEV_CONTROLLER_WITHOUT_OWN_HANDLERS(AdoptionModuleController)
};

}  // namespace duvev::controllers
