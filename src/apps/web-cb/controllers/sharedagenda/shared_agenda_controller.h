// SharedAgendaController: the routes under /web-cb/sharedagenda/ (the shared agenda panel).
//
// Default is the page of the menu's "Shared agenda": the dashboard's agenda panel on a page of its own.
// GetData lists the master categories (but "TBD3") by "seq" that have business drivers, each with its
// driver rows and its agenda items grouped by driver (a placeholder for a driver without items). Save
// replaces the whole agenda by the posted list, every item under a new id, and audits the changes; it
// needs the SHAREDAGENDA update right. The posted items are stored before the old ones go, so a failed
// store leaves the previous agenda; two saves run one after the other.
#pragma once

#include "apps/web-cb/controllers/base/app_controller.h"
#include "toolkit/value.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

class SharedAgendaController : public AppController {
 public:
  using AppController::AppController;

  // The page; without a session the guard's 307.
  toolkit::Value Default(wefta::WebContext& k);
  // No payload: the panel's categories with "BusinessDriverList" and "SharedAgendaDrivers".
  toolkit::Value GetData(wefta::WebContext& k);
  // Payload `SharedAgendaList`, the complete agenda.
  toolkit::Value Save(wefta::WebContext& k);

  WEFTA_CONTROLLER(SharedAgendaController, AppController, (Default)(GetData)(Save))
};

}  // namespace webcb::controllers
