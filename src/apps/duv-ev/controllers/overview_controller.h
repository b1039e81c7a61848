// OverviewController: the routes under /duv-ev/overview/ (overview and change dashboard, action items and tasks).
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include "apps/duv-ev/controllers/app_controller.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace duvev::controllers {

class OverviewController : public AppController {
 public:
  using AppController::AppController;

  // The overview page of the page key's application: "_layout-v2.html" with the sidebar, the shared
  // initiative panels and the six overview panels; view data {"Overview", "Initiative", "Scorecard"},
  // the rights maps of "OVERVIEW", "INITIATIVE" and "SCORECARD" (null for a map that cannot be read).
  toolkit::Value Default(wefta::WebContext& k);

  WEFTA_CONTROLLER(OverviewController, AppController, (Default))
};

}  // namespace duvev::controllers
