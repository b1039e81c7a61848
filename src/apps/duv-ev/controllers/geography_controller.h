// GeographyController: the routes under /duv-ev/geography/ (hosted applications, page and module registry, master data).
#pragma once

#include "apps/duv-ev/controllers/app_controller.h"

namespace duvev::controllers {

class GeographyController : public AppController {
 public:
  using AppController::AppController;
  DUVEV_CONTROLLER_WITHOUT_OWN_HANDLERS(GeographyController)
};

}  // namespace duvev::controllers
