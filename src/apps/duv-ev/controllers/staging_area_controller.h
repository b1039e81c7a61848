// StagingAreaController: the routes under /duv-ev/stagingarea/ (metric validation (staging area)).
#pragma once

#include "apps/duv-ev/controllers/app_controller.h"

namespace duvev::controllers {

class StagingAreaController : public AppController {
 public:
  using AppController::AppController;
  DUVEV_CONTROLLER_WITHOUT_OWN_HANDLERS(StagingAreaController)
};

}  // namespace duvev::controllers
