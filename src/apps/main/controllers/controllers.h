// The portal's six controllers, each holding a copy of the one BaseController that registration
// fills. Routes: /main/auth/{login,logout,dologin,dologout,getuserinfo}, /main/adm/login,
// /main/account/{password,changepassword},
// /main/dashboard/index, /main/public/{getapplication,getaccessmenu}, the administration under
// /main/access/ and the provisioning endpoint /main/api/user.
#pragma once

#include <string>
#include <utility>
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

// The landing page, and two maintenance operations over the database of another application of this
// server (named by the first segment of the request's path). The maintenance operations are no
// routes: the server's root route hands requests to them. Both act only for a portal administrator
// (see BaseController::CheckAdministrator) and open, use and close a connection of their own.
class DashboardController : public BaseController {
 public:
  DashboardController() = default;
  explicit DashboardController(const BaseController& base) : BaseController(base) {}
  toolkit::Value Index(wefta::WebContext& k);

  // The "InitiativeTracker" rows whose InitiativeName contains the query value "param" (any case).
  std::pair<toolkit::Value, toolkit::Error> GetRest(wefta::WebContext& k);
  // Removes the "Initiative" records whose ProgramName repeats that of the record before them
  // (optionally only those whose ProgramName contains the form value `Name` and whose "updated_date"
  // is on or after the form value `LastUpdate`, "YYYY-MM-DD"), marks each removed initiative's
  // tracking row as removed, and answers {"Initiative Name", "Last Updated Date Greater Or Equal
  // Than ", "Status", "Data Count "}. Only a POST is served.
  std::pair<toolkit::Value, toolkit::Error> ClearDuplicateInitiative(wefta::WebContext& k);

  WEFTA_CONTROLLER(DashboardController, BaseController, (Index))
};

// Collapses the open tracking rows ("IsRemoved" false) of row["InitiativeName"] into one: the first
// is updated in place to IsRemoved true, RemovedBy row["RemovedBy"] and RemovedOn now, the others are
// removed. Nothing happens when there is no open row.
toolkit::Error RemoveInitiativeTracker(const dalven::ConnectionPtr& conn, const toolkit::M& row);

// The signed-in user's own account: the page /main/account/password and its data route
// /main/account/changepassword (JSON body {OldPassword, NewPassword, Confirmation}), which checks the
// current password and sets the new one on every record of the user's login id. Users who sign in
// through the directory are refused (their password is the directory's).
class AccountController : public BaseController {
 public:
  AccountController() = default;
  explicit AccountController(const BaseController& base) : BaseController(base) {}
  toolkit::Value Password(wefta::WebContext& k);
  toolkit::Value ChangePassword(wefta::WebContext& k);
  WEFTA_CONTROLLER(AccountController, BaseController, (ChangePassword)(Password))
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

// The administration of applications, groups, access menus and users. Every data route acts only
// for a portal administrator (CheckAdministrator) and answers a Result; the page route Master renders
// the administration page for administrators. A group always holds full rights (15) on every access
// item of its applications, and the group "admin" on every access item; saves rebuild those grants.
// Groups and users marked important (stored or posted) are neither saved nor deleted here, and no
// answer carries a password.
class AccessController : public BaseController {
 public:
  AccessController() = default;
  explicit AccessController(const BaseController& base) : BaseController(base) {}

  toolkit::Value Master(wefta::WebContext& k);
  // Applications: the stored ones followed by every application folder of the server without a record.
  toolkit::Value GetApplication(wefta::WebContext& k);
  toolkit::Value SaveApplication(wefta::WebContext& k);
  // Groups.
  toolkit::Value GetGroup(wefta::WebContext& k);
  toolkit::Value SelectGroup(wefta::WebContext& k);
  toolkit::Value DeleteGroup(wefta::WebContext& k);
  toolkit::Value SaveGroup(wefta::WebContext& k);
  toolkit::Value SaveGroups(wefta::WebContext& k);
  // Access menu items.
  toolkit::Value GetAccessMenu(wefta::WebContext& k);
  toolkit::Value GetAccessMenuForCurrentUser(wefta::WebContext& k);
  toolkit::Value SelectAccessMenu(wefta::WebContext& k);
  toolkit::Value DeleteAccessMenu(wefta::WebContext& k);
  toolkit::Value SaveAccessMenu(wefta::WebContext& k);
  toolkit::Value GetAccessMenuByApplication(wefta::WebContext& k);
  // Users and their sessions.
  toolkit::Value GetUser(wefta::WebContext& k);
  toolkit::Value SelectUser(wefta::WebContext& k);
  toolkit::Value DeleteUser(wefta::WebContext& k);
  toolkit::Value SaveUser(wefta::WebContext& k);
  toolkit::Value GetUserLog(wefta::WebContext& k);

  // Replaces the grants of the group by full rights on every access item of its applications.
  toolkit::Error FixGroupAccessMenuByGroupID(const std::string& id) const;
  // Replaces the grants of the group "admin" by full rights on every access item.
  toolkit::Error FixAdminGroupAccessMenu() const;

  WEFTA_CONTROLLER(AccessController, BaseController,
                   (Master)(GetApplication)(SaveApplication)(GetGroup)(SelectGroup)(DeleteGroup)(SaveGroup)(
                       SaveGroups)(GetAccessMenu)(GetAccessMenuForCurrentUser)(SelectAccessMenu)(DeleteAccessMenu)(
                       SaveAccessMenu)(GetAccessMenuByApplication)(GetUser)(SelectUser)(DeleteUser)(SaveUser)(
                       GetUserLog))
};

// The provisioning endpoint: other applications add a login id to a group, or take it out again, with
// a key sealed under the portal's hand-over key (AccessKey16Char) whose text is "insert" or "delete",
// the login id and the group id joined by "|". No portal session is needed. Groups that carry
// administrator rights or are marked important are refused; every call writes an audit row.
class ApiController : public BaseController {
 public:
  ApiController() = default;
  explicit ApiController(const BaseController& base) : BaseController(base) {}
  toolkit::Value User(wefta::WebContext& k);
  WEFTA_CONTROLLER(ApiController, BaseController, (User))
};

}  // namespace portal
