// AdoptionModuleController: the routes under /web-cb/adoptionmodule/ (the adoption module). Until its handlers come it serves only the
// routes every controller answers.
#pragma once

#include "apps/web-cb/controllers/base/app_controller.h"

namespace webcb::controllers {

class AdoptionModuleController : public AppController {
 public:
  using AppController::AppController;
  WEBCB_CONTROLLER_WITHOUT_OWN_HANDLERS(AdoptionModuleController)
};

}  // namespace webcb::controllers
