// ModulesController: the routes under /duv-ev/modules/ (hosted applications, page and module registry, master data).
#pragma once

#include "apps/duv-ev/controllers/app_controller.h"

namespace duvev::controllers {

class ModulesController : public AppController {
 public:
  using AppController::AppController;
  DUVEV_CONTROLLER_WITHOUT_OWN_HANDLERS(ModulesController)
};

}  // namespace duvev::controllers
