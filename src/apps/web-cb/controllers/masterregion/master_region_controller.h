// MasterRegion: the routes under /web-cb/masterregion/ (the region master). Until its handlers come it serves only the
// routes every controller answers.
#pragma once

#include "apps/web-cb/controllers/base/app_controller.h"

namespace webcb::controllers {

class MasterRegion : public AppController {
 public:
  using AppController::AppController;
  WEBCB_CONTROLLER_WITHOUT_OWN_HANDLERS(MasterRegion)
};

}  // namespace webcb::controllers
