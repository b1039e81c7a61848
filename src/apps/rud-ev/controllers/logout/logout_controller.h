// LogoutController: /rud-ev/logout/do, the end of a legacy login: the access-control session the
// request carries ends, "userid", "username", "usermodel" and "roles" are emptied, and the browser goes
// with 307 to /login/default (the portal's sign-in page).
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include "apps/rud-ev/controllers/base/app_controller.h"
#include "toolkit/value.h"

namespace rudev::controllers {

class LogoutController : public AppController {
 public:
  using AppController::AppController;

  toolkit::Value Do(wefta::WebContext& k);

  WEFTA_CONTROLLER(LogoutController, AppController, (Do))
};

}  // namespace rudev::controllers
