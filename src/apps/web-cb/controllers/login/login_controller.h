// LoginController: the routes under /web-cb/login/, the legacy login against the application's own
// users ("SysUsers") and roles ("SysRoles"). Default renders login/default.html alone; Do checks a
// name and password and, when they are right and the user is enabled, moves the browser to a fresh
// framework session holding "userid", "username", "usermodel" (the user without its password) and
// "roles" (the user's role records), and adds a "SysUsersLog" row. It opens no access-control session.
//
// Passwords follow the access control's rules: the stored form is compared in constant time (an older
// lower-case MD5 digest or the salted slow form), a login with a digest rewrites it in the slow form,
// an unknown name costs the same hash work, and every attempt passes the access control's login
// throttle (the same counts per name and client address, the same growing wait). No password or
// digest reaches a log line or an answer.
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include "apps/web-cb/controllers/base/app_controller.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace webcb::controllers {

class LoginController : public AppController {
 public:
  using AppController::AppController;

  toolkit::Value Default(wefta::WebContext& k);
  // {UserName, Password, RememberMe}: {"Valid", "Message"}; the bare text "Invalid Username or
  // password!" for an unknown name; a failure ResultInfo when the roles cannot be read.
  toolkit::Value Do(wefta::WebContext& k);

  WEFTA_CONTROLLER(LoginController, AppController, (Default)(Do))
};

}  // namespace webcb::controllers
