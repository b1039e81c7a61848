// ScorecardController: the routes under /duv-ev/scorecard/ (scorecard, metric files and exports).
#pragma once

#include "apps/duv-ev/controllers/app_controller.h"

namespace duvev::controllers {

class ScorecardController : public AppController {
 public:
  using AppController::AppController;
  DUVEV_CONTROLLER_WITHOUT_OWN_HANDLERS(ScorecardController)
};

}  // namespace duvev::controllers
