// ScorecardInitiativeController: the routes under /web-cb/scorecardinitiative/ (the initiatives per key metric). Until its handlers come it serves only the
// routes every controller answers.
#pragma once

#include "apps/web-cb/controllers/base/app_controller.h"

namespace webcb::controllers {

class ScorecardInitiativeController : public AppController {
 public:
  using AppController::AppController;
  WEBCB_CONTROLLER_WITHOUT_OWN_HANDLERS(ScorecardInitiativeController)
};

}  // namespace webcb::controllers
