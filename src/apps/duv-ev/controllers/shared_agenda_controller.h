// SharedAgendaController: the routes under /duv-ev/sharedagenda/ (scorecard, metric files and exports).
#pragma once

#include "apps/duv-ev/controllers/app_controller.h"

namespace duvev::controllers {

class SharedAgendaController : public AppController {
 public:
  using AppController::AppController;
  DUVEV_CONTROLLER_WITHOUT_OWN_HANDLERS(SharedAgendaController)
};

}  // namespace duvev::controllers
