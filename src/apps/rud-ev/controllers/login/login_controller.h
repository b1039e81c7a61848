// LoginController: the routes under /rud-ev/login/, the legacy login against the application's own
// users ("SysUsers") and roles ("SysRoles"), by the rules it shares with web-cb (apps/shared/
// legacy_login.h): Default renders login/default.html alone; Do checks a name and password through the
// access control's throttle and constant-time comparison and, when they are right and the user is
// enabled, moves the browser to a fresh framework session holding "userid", "username", "usermodel"
// (without the password) and "roles", rewrites an older digest in the slow form and adds a
// "SysUsersLog" row. A body that decodes only in part still logs in, with "Backend Error " and the
// decoder's text (never the body) as the message. It opens no access-control session.
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include "apps/rud-ev/controllers/base/app_controller.h"
#include "toolkit/value.h"

namespace rudev::controllers {

class LoginController : public AppController {
 public:
  using AppController::AppController;

  toolkit::Value Default(wefta::WebContext& k);
  // {UserName, Password, RememberMe}: {"Valid", "Message"}; the bare text "Invalid Username or
  // password!" for an unknown name; a failure ResultInfo when the roles cannot be read.
  toolkit::Value Do(wefta::WebContext& k);

  WEFTA_CONTROLLER(LoginController, AppController, (Default)(Do))
};

}  // namespace rudev::controllers
