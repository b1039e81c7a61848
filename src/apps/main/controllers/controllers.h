// The portal's six controllers, each holding a copy of the one BaseController that registration
// fills. Routes: /main/auth/{login,logout,dologin,dologout,getuserinfo}, /main/adm/login,
// /main/dashboard/index, /main/public/{getapplication,getaccessmenu}.
#pragma once

#include <string>
#include <vector>

#include "apps/main/controllers/base_controller.h"
#include "toolkit/value.h"
#include "wefta/controller.h"
#include "wefta/web_context.h"

namespace portal {

// Login and logout.
class AuthController : public BaseController {
 public:
  AuthController() = default;
  explicit AuthController(const BaseController& base) : BaseController(base) {}

  // The login page (no layout).
  toolkit::Value Login(wefta::WebContext& k);
  // The logout page (with the layout); changes nothing.
  toolkit::Value Logout(wefta::WebContext& k);
  // The login: JSON body {Username, Password, Key}; answers a Result with sessionid, username and redirect.
  toolkit::Value DoLogin(wefta::WebContext& k);
  // Ends the session and sends the browser through the outside applications' logout chain.
  toolkit::Value DoLogout(wefta::WebContext& k);
  // The login data's user of this framework session, password left empty.
  toolkit::Value GetUserInfo(wefta::WebContext& k);

  // The audit rows of a login: one "acl_log" record per group of grouplist.
  void action(wefta::WebContext& k, const std::string& module, const std::string& todo, const std::string& whatchanged,
              const std::string& oldvalue, const std::string& newvalue, const std::string& sourcetype,
              const std::string& sources, const std::string& sessionID, const std::vector<std::string>& grouplist,
              const std::string& sessionusername);

  WEFTA_CONTROLLER(AuthController, BaseController, (Login)(Logout)(DoLogin)(DoLogout)(GetUserInfo))
};

// The second login page.
class AdmController : public BaseController {
 public:
  AdmController() = default;
  explicit AdmController(const BaseController& base) : BaseController(base) {}
  toolkit::Value Login(wefta::WebContext& k);
  WEFTA_CONTROLLER(AdmController, BaseController, (Login))
};

// The landing page.
class DashboardController : public BaseController {
 public:
  DashboardController() = default;
  explicit DashboardController(const BaseController& base) : BaseController(base) {}
  toolkit::Value Index(wefta::WebContext& k);
  WEFTA_CONTROLLER(DashboardController, BaseController, (Index))
};

// The lists a logged-in page reads: the user's applications and an application's menu entries.
class PublicController : public BaseController {
 public:
  PublicController() = default;
  explicit PublicController(const BaseController& base) : BaseController(base) {}
  toolkit::Value GetApplication(wefta::WebContext& k);
  toolkit::Value GetAccessMenu(wefta::WebContext& k);
  WEFTA_CONTROLLER(PublicController, BaseController, (GetAccessMenu)(GetApplication))
};

// The administration of access menus and users; it serves no route of its own yet.
class AccessController : public BaseController {
 public:
  AccessController() = default;
  explicit AccessController(const BaseController& base) : BaseController(base) {}
  const char* TypeName() const override { return "AccessController"; }
  const wefta::HandlerTable& Handlers() const override { return wefta::Controller::WeftaTable(); }
};

// The provisioning endpoint's controller; it serves no route of its own yet.
class ApiController : public BaseController {
 public:
  ApiController() = default;
  explicit ApiController(const BaseController& base) : BaseController(base) {}
  const char* TypeName() const override { return "ApiController"; }
  const wefta::HandlerTable& Handlers() const override { return wefta::Controller::WeftaTable(); }
};

}  // namespace portal
