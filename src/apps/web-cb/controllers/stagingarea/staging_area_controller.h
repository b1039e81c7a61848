// StagingAreaController: the routes under /web-cb/stagingarea/ (the metric validation). Until its handlers come it serves only the
// routes every controller answers.
#pragma once

#include "apps/web-cb/controllers/base/app_controller.h"

namespace webcb::controllers {

class StagingAreaController : public AppController {
 public:
  using AppController::AppController;
  WEBCB_CONTROLLER_WITHOUT_OWN_HANDLERS(StagingAreaController)
};

}  // namespace webcb::controllers
