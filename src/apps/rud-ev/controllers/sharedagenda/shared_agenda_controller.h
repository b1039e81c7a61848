// SharedAgendaController: the routes under /rud-ev/sharedagenda/, the shared agenda the dashboard's
// scorecard tab shows (the tree and the replacement shared with web-cb: apps/shared/agenda_tree.h).
//
// GetData lists the scorecard categories (but "TBD3") by "seq" that have business drivers, each with its
// drivers under "BusinessDriverList" and its items grouped per driver under "SharedAgendaDrivers" (an
// unsaved new item for a driver without any). Save replaces the whole agenda by the posted
// `SharedAgendaList`, every item under a new id with `CreatedDate` and `CreatedBy` from the session; the
// new items are stored together with the removal of the old ones, so a failed write keeps the previous
// agenda. Save needs Update on "RBSCORECARD" and writes no audit record.
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include "apps/rud-ev/controllers/base/app_controller.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace rudev::controllers {

class SharedAgendaController : public AppController {
 public:
  using AppController::AppController;

  toolkit::Value GetData(wefta::WebContext& k);
  toolkit::Value Save(wefta::WebContext& k);

  WEFTA_CONTROLLER(SharedAgendaController, AppController, (GetData)(Save))
};

}  // namespace rudev::controllers
