// ScorecardAnalysisController: the routes under /duv-ev/scorecardanalysis/ (scorecard analysis and metric analysis).
#pragma once

#include "apps/duv-ev/controllers/app_controller.h"

namespace duvev::controllers {

class ScorecardAnalysisController : public AppController {
 public:
  using AppController::AppController;
  DUVEV_CONTROLLER_WITHOUT_OWN_HANDLERS(ScorecardAnalysisController)
};

}  // namespace duvev::controllers
