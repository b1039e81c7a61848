// LogoutController: /web-cb/logout/do, the end of a legacy login: the access-control session ends as at
// /web-cb/acluser/logout (EndAccessSession), the session's "userid", "username", "usermodel" and
// "roles" are emptied (the legacy menu rights end with the login), and the browser is sent with 307 to
// /login/default.
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include "apps/web-cb/controllers/base/app_controller.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace webcb::controllers {

class LogoutController : public AppController {
 public:
  using AppController::AppController;

  toolkit::Value Do(wefta::WebContext& k);

  WEFTA_CONTROLLER(LogoutController, AppController, (Do))
};

}  // namespace webcb::controllers
