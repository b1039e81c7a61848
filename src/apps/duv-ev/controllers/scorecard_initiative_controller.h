// ScorecardInitiativeController: the routes under /duv-ev/scorecardinitiative/ (scorecard analysis and metric analysis).
#pragma once

#include "apps/duv-ev/controllers/app_controller.h"

namespace duvev::controllers {

class ScorecardInitiativeController : public AppController {
 public:
  using AppController::AppController;
  DUVEV_CONTROLLER_WITHOUT_OWN_HANDLERS(ScorecardInitiativeController)
};

}  // namespace duvev::controllers
