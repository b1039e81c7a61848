// MasterRegion: the routes under /duv-ev/masterregion/ (hosted applications, page and module registry, master data).
#pragma once

#include "apps/duv-ev/controllers/app_controller.h"

namespace duvev::controllers {

class MasterRegion : public AppController {
 public:
  using AppController::AppController;
  DUVEV_CONTROLLER_WITHOUT_OWN_HANDLERS(MasterRegion)
};

}  // namespace duvev::controllers
