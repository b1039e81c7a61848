// OverviewController: /rud-ev/overview/default, the overview page: behind the page gate (without an
// active access-control session the redirect is the whole answer) it renders overview/default.html in
// the layout with the overview's static part and the dashboard's parts as include files, and hands the
// view the page-rights record "Previlege" (every flag false: the page reads no rights rows).
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include "apps/rud-ev/controllers/base/app_controller.h"
#include "toolkit/value.h"

namespace rudev::controllers {

class OverviewController : public AppController {
 public:
  using AppController::AppController;

  toolkit::Value Default(wefta::WebContext& k);

  WEFTA_CONTROLLER(OverviewController, AppController, (Default))
};

}  // namespace rudev::controllers
