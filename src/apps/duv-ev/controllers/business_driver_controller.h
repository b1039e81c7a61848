// BusinessDriverController: the routes under /duv-ev/businessdriver/ (adoption tracking, country analysis and metric masters).
#pragma once

#include "apps/duv-ev/controllers/app_controller.h"

namespace duvev::controllers {

class BusinessDriverController : public AppController {
 public:
  using AppController::AppController;
  DUVEV_CONTROLLER_WITHOUT_OWN_HANDLERS(BusinessDriverController)
};

}  // namespace duvev::controllers
