// BusinessMetricsController: the routes under /duv-ev/businessmetrics/ (adoption tracking, country analysis and metric masters).
#pragma once

#include "apps/duv-ev/controllers/app_controller.h"

namespace duvev::controllers {

class BusinessMetricsController : public AppController {
 public:
  using AppController::AppController;
  DUVEV_CONTROLLER_WITHOUT_OWN_HANDLERS(BusinessMetricsController)
};

}  // namespace duvev::controllers
