// MasterRegion: the routes under /rud-ev/masterregion/, the region master (the type's name has no "Controller" suffix, so its whole name is the segment). Its handlers are declared here and
// defined in the files of this folder as their module is built; until then it serves no route.
#pragma once

#include "apps/rud-ev/controllers/base/app_controller.h"

namespace rudev::controllers {

class MasterRegion : public AppController {
 public:
  using AppController::AppController;
  RUDEV_CONTROLLER_WITHOUT_OWN_HANDLERS(MasterRegion)
};

}  // namespace rudev::controllers
