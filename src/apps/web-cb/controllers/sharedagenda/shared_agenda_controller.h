// SharedAgendaController: the routes under /web-cb/sharedagenda/ (the shared agenda). Until its handlers come it serves only the
// routes every controller answers.
#pragma once

#include "apps/web-cb/controllers/base/app_controller.h"

namespace webcb::controllers {

class SharedAgendaController : public AppController {
 public:
  using AppController::AppController;
  WEBCB_CONTROLLER_WITHOUT_OWN_HANDLERS(SharedAgendaController)
};

}  // namespace webcb::controllers
