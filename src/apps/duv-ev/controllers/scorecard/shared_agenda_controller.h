// SharedAgendaController: the routes under /duv-ev/sharedagenda/ (scorecard, metric files and exports):
// the shared agenda of a hosted application, its items listed by the current year's scorecard
// categories and replaced as a whole by the scorecard page.
//
// Threads: one object serves every request at once; saves of one application's agenda take turns.
#pragma once

#include "apps/duv-ev/controllers/base/app_controller.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace duvev::controllers {

class SharedAgendaController : public AppController {
 public:
  using AppController::AppController;

  // The current year's categories by "seq", each with its items under "SharedAgendaDrivers".
  toolkit::Value GetData(wefta::WebContext& k);
  // Makes the posted list the application's agenda: every posted item is saved (with an audit row per
  // changed name, leads and status), then the items not posted are removed; needs "SHAREDAGENDA" Update.
  toolkit::Value Save(wefta::WebContext& k);

  WEFTA_CONTROLLER(SharedAgendaController, AppController, (GetData)(Save))
};

}  // namespace duvev::controllers
