// ScorecardAnalysisController: the routes under /web-cb/scorecardanalysis/ (the scorecard analysis). Until its handlers come it serves only the
// routes every controller answers.
#pragma once

#include "apps/web-cb/controllers/base/app_controller.h"

namespace webcb::controllers {

class ScorecardAnalysisController : public AppController {
 public:
  using AppController::AppController;
  WEBCB_CONTROLLER_WITHOUT_OWN_HANDLERS(ScorecardAnalysisController)
};

}  // namespace webcb::controllers
