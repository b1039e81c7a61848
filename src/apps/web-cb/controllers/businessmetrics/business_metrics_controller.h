// BusinessMetricsController: the routes under /web-cb/businessmetrics/ (the business-metric analysis). Until its handlers come it serves only the
// routes every controller answers.
#pragma once

#include "apps/web-cb/controllers/base/app_controller.h"

namespace webcb::controllers {

class BusinessMetricsController : public AppController {
 public:
  using AppController::AppController;
  WEBCB_CONTROLLER_WITHOUT_OWN_HANDLERS(BusinessMetricsController)
};

}  // namespace webcb::controllers
