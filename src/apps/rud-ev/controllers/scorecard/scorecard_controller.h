// ScorecardController: the routes under /rud-ev/scorecard/, the scorecard. Its handlers are declared here and
// defined in the files of this folder as their module is built; until then it serves no route.
#pragma once

#include "apps/rud-ev/controllers/base/app_controller.h"

namespace rudev::controllers {

class ScorecardController : public AppController {
 public:
  using AppController::AppController;
  RUDEV_CONTROLLER_WITHOUT_OWN_HANDLERS(ScorecardController)
};

}  // namespace rudev::controllers
