// LoadMetricsController: the routes under /web-cb/loadmetrics/ (the metric-file loader). Until its handlers come it serves only the
// routes every controller answers.
#pragma once

#include "apps/web-cb/controllers/base/app_controller.h"

namespace webcb::controllers {

class LoadMetricsController : public AppController {
 public:
  using AppController::AppController;
  WEBCB_CONTROLLER_WITHOUT_OWN_HANDLERS(LoadMetricsController)
};

}  // namespace webcb::controllers
