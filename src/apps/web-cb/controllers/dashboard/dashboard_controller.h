// DashboardController: the routes under /web-cb/dashboard/, the landing page of web-cb.
//
// Threads: one object serves every request at once; it holds only the shared base.
#pragma once

#include "apps/web-cb/controllers/base/app_controller.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace webcb::controllers {

class DashboardController : public AppController {
 public:
  using AppController::AppController;

  // The "Scorecard & Initiatives" page: dashboard/default.html in the application's layout with the
  // standard include files and the dashboard's sixteen; audited as "Dashboard", "Open Scorecard &
  // Initiatives Page"; the access maps "Access" (DASHBOARD), "Scorecard", "Initiative", "SharedAgenda"
  // and "METRICCOUNTRYANALYSIS".
  toolkit::Value Default(wefta::WebContext& k);

  WEFTA_CONTROLLER(DashboardController, AppController, (Default))
};

}  // namespace webcb::controllers
