// MetricAnalysisController: the routes under /duv-ev/metricanalysis/ (scorecard analysis and metric analysis).
#pragma once

#include "apps/duv-ev/controllers/app_controller.h"

namespace duvev::controllers {

class MetricAnalysisController : public AppController {
 public:
  using AppController::AppController;
  DUVEV_CONTROLLER_WITHOUT_OWN_HANDLERS(MetricAnalysisController)
};

}  // namespace duvev::controllers
