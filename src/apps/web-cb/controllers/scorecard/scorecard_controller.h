// ScorecardController: the routes under /web-cb/scorecard/ (the scorecard and the staging of uploads). Until its handlers come it serves only the
// routes every controller answers.
#pragma once

#include "apps/web-cb/controllers/base/app_controller.h"

namespace webcb::controllers {

class ScorecardController : public AppController {
 public:
  using AppController::AppController;
  WEBCB_CONTROLLER_WITHOUT_OWN_HANDLERS(ScorecardController)
};

}  // namespace webcb::controllers
