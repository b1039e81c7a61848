// MetricUploadController: the routes under /duv-ev/metricupload/ (scorecard, metric files and exports).
#pragma once

#include "apps/duv-ev/controllers/app_controller.h"

namespace duvev::controllers {

class MetricUploadController : public AppController {
 public:
  using AppController::AppController;
  DUVEV_CONTROLLER_WITHOUT_OWN_HANDLERS(MetricUploadController)
};

}  // namespace duvev::controllers
