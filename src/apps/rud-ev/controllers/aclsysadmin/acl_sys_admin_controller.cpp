// The system administration's page, its four lists and its user, menu-item and group routes.
#include "apps/rud-ev/controllers/aclsysadmin/acl_sys_admin_controller.h"

#include <string>
#include <utility>
#include <vector>

#include "acl/v1/acl.h"
#include "apps/rud-ev/controllers/acluser/acl_user_controller.h"
#include "apps/rud-ev/controllers/base/page_frame.h"
#include "apps/shared/account_admin.h"
#include "apps/shared/acl_versions.h"
#include "apps/shared/create_result.h"
#include "apps/shared/own_access_items.h"
#include "apps/shared/role_application.h"
#include "apps/shared/store_reads.h"
#include "apps/shared/sysadmin_routes.h"
#include "apps/shared/sysadmin_saves.h"
#include "dalven/filter.h"
#include "toolkit/m.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace {

namespace sa = appshared::sysadmin;
using appshared::CreateResult;
using toolkit::M;
using toolkit::Value;

const PageFrame kSysAdminPage{
    .Includes = {"aclsysadmin/pagecontent.html", "aclsysadmin/user.html", "aclsysadmin/session.html",
                 "aclsysadmin/access.html", "aclsysadmin/group.html", "aclsysadmin/changePassword.html",
                 "dashboard/search.html", "dashboard/initiativeTab.html", "dashboard/scorecard.html",
                 "dashboard/scorecard_bm.html", "dashboard/summarychart.html", "dashboard/detailbusinessdriver.html",
                 "dashboard/task.html", "dashboard/content.html", "dashboard/initiative.html",
                 "dashboard/supportingEnablers.html", "dashboard/modalinitiative.html", "dashboard/modalclone.html",
                 "dashboard/summarybusinessdriver.html"}};

// rud-ev's session gate (LoadBase: refused, the redirect to the sign-in page) and administrator rule.
// The gate turns the framework's request line off; the routes that keep it (the saves of users and
// groups, the group read and delete) turn it on again.
enum class RequestLine { Off, On };
sa::AdminRule RudevAdminRule(const BaseController& base, RequestLine line = RequestLine::Off) {
  return {[&base, line](wefta::WebContext& c) {
            const bool active = static_cast<bool>(base.LoadBase(c));
            c.Config.NoLog = line == RequestLine::Off;
            return active;
          },
          [&base](wefta::WebContext& c) { return base.IsAdministrator(c); }, kSessionNotActive};
}

// What this administration may change: rud-ev's roles, rud-ev's menu items ("RB…", any case) and the
// accounts whose every group is a rud-ev role.
bool IsRudevRole(const std::string& id) { return appshared::RoleBelongsTo(id, appshared::Application::RudEv); }

}  // namespace

Value AclSysAdminController::Default(wefta::WebContext& k) {
  return RenderPage(*Base, k, kSysAdminPage, [&](M& data) {
    k.Config.NoLog = true;
    data.Set("PageTitle", "System Administration");
    // Anyone but an administrator sees the page's refusal, and none of its parts.
    data.Set("Allowed", Base->IsAdministrator(k));
  });
}

Value AclSysAdminController::GetDataUser(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    if (auto refused = sa::AdminGate(RudevAdminRule(*Base), k, sa::Refusal::ResultInfo)) return *refused;
    M body;
    if (toolkit::Error err = k.GetPayload(&body)) {
      Base->WriteLog(Value("get payload found : " + err.Text()));
      return Value(Base->ErrorResultInfo("get payload found : " + err.Text()));
    }
    dalven::FilterPtr filter;
    if (body.Has("userid")) filter = dalven::Eq("_id", sa::Text(body, "userid"));
    return Value(sa::OwnAccountsAnswer("Get data user", acl::v1::Find(acl::v1::User{}, filter), appshared::Application::RudEv));
  });
}

Value AclSysAdminController::GetDataAccess(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    if (auto refused = sa::AdminGate(RudevAdminRule(*Base), k, sa::Refusal::ResultInfo)) return *refused;
    // rud-ev's items only ("RB…", any case): the other applications' are listed there.
    return Value(sa::FoundListAnswer("Get data access", acl::v1::Find(acl::v1::Access{}, nullptr), [](const M& row) {
      return appshared::MenuRowOf(appshared::Application::RudEv, row);
    }));
  });
}

Value AclSysAdminController::GetDataGroup(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    if (auto refused = sa::AdminGate(RudevAdminRule(*Base), k, sa::Refusal::ResultInfo)) return *refused;
    return Value(sa::OwnRolesAnswer("Get data group", acl::v1::Find(acl::v1::Group{}, nullptr), appshared::Application::RudEv));
  });
}

// The sessions are read where the access control keeps them (its own database), newest login first.
Value AclSysAdminController::GetDataSession(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    if (auto refused = sa::AdminGate(RudevAdminRule(*Base), k, sa::Refusal::ResultInfo)) return *refused;
    return Value(sa::OwnSessionsAnswer(k, Base->AclCtx ? Base->AclCtx->Connection : nullptr, appshared::Application::RudEv));
  });
}

Value AclSysAdminController::SaveDataUser(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    if (auto refused = sa::AdminGate(RudevAdminRule(*Base, RequestLine::On), k, sa::Refusal::ResultInfo)) return *refused;
    ResultInfo ri = Base->ErrorResultInfo("Save data user");
    M body;
    if (!sa::ReadPayload(k, &body, &ri)) return Value(ri);
    // The user as the payload gives it: a basic-login user without grants of its own.
    return sa::SaveDataUserAnswer<appshared::AclV1>(body, ri, Base->AclCtx ? Base->AclCtx->Connection : nullptr,
                                                    {appshared::Application::RudEv, false});
  });
}

Value AclSysAdminController::DeleteDataUser(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    if (auto refused = sa::AdminGate(RudevAdminRule(*Base), k, sa::Refusal::ResultInfo)) return *refused;
    constexpr sa::DeleteRoute kRoute{"userid", "Delete data user", "delete user found : ", "User ID not found"};
    return sa::DeleteByID(k, kRoute, [](const std::string& id) {
      return sa::DeleteUserOf<appshared::AclV1>(appshared::Application::RudEv, id);
    });
  });
}

Value AclSysAdminController::ResetPasswordByAdmin(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    if (auto refused = sa::AdminGate(RudevAdminRule(*Base), k, sa::Refusal::Reset)) return *refused;
    return MailPasswordReset(*Base, k, ResetCaller::Administrator);
  });
}

Value AclSysAdminController::SaveMenu(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    if (auto refused = sa::AdminGate(RudevAdminRule(*Base), k, sa::Refusal::ResultInfo)) return *refused;
    ResultInfo ri = Base->ErrorResultInfo("Save data user");
    M body;
    if (!sa::ReadPayload(k, &body, &ri)) return Value(ri);
    // An existing item keeps its icon, its other groups and its special accesses.
    return sa::SaveMenuAnswer<appshared::AclV1>(body, ri, appshared::Application::RudEv, nullptr);
  });
}

Value AclSysAdminController::DeleteDataMenu(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    if (auto refused = sa::AdminGate(RudevAdminRule(*Base), k, sa::Refusal::ResultInfo)) return *refused;
    constexpr sa::DeleteRoute kRoute{"Id", "Delete data Menu", "delete menu found : ", "Menu ID not found"};
    return sa::DeleteByID(k, kRoute, [](const std::string& id) {
      return sa::DeleteMenuOf<appshared::AclV1>(appshared::Application::RudEv, nullptr, id);
    });
  });
}

Value AclSysAdminController::SaveGroupUser(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    if (auto refused = sa::AdminGate(RudevAdminRule(*Base, RequestLine::On), k, sa::Refusal::CreateResult)) return *refused;
    M body;
    if (toolkit::Error err = k.GetPayload(&body)) return Value(err.Text());
    const std::string id = sa::Text(body, "Id");
    // Only rud-ev's roles, granting only rud-ev's menu items.
    if (!IsRudevRole(id)) return Value(CreateResult(false, Value(), sa::OtherApplicationMessage("role", id)));
    // The piece before the first comma is never granted; the others are, in order, as they are.
    std::vector<std::string> pieces = sa::CommaPieces(sa::Text(body, "listRole"));
    pieces.erase(pieces.begin());
    std::vector<std::string> granted;
    for (const std::string& accessID : pieces)
      if (!accessID.empty()) granted.push_back(accessID);
    if (auto refused = appshared::sysadmin::TooManyGrants(granted)) return *refused;
    if (toolkit::Error err = appshared::CheckRoleAccessIDs(Base->AclCtx ? Base->AclCtx->Connection : nullptr,
                                                           appshared::Application::RudEv, granted))
      return Value(CreateResult(false, Value(), err.Text()));
    // An existing group keeps its owner, type and configurations; its grants are the posted ones.
    return sa::SaveGroupAnswer<appshared::AclV1>(id, sa::Text(body, "Name"), sa::Text(body, "valueEnable") == "true",
                                                 pieces, body);
  });
}

Value AclSysAdminController::GetGroupById(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    if (auto refused = sa::AdminGate(RudevAdminRule(*Base, RequestLine::On), k, sa::Refusal::CreateResult)) return *refused;
    M body;
    if (toolkit::Error err = k.GetPayload(&body)) return Value(err.Text());
    // Another application's role is none of this administration's: it reads as none.
    return sa::GroupByIDAnswer<appshared::AclV1>(appshared::Application::RudEv, sa::Text(body, "id"));
  });
}

Value AclSysAdminController::DeleteGroup(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    if (auto refused = sa::AdminGate(RudevAdminRule(*Base, RequestLine::On), k, sa::Refusal::CreateResult)) return *refused;
    M body;
    if (toolkit::Error err = k.GetPayload(&body)) return Value(err.Text());
    return sa::DeleteGroupAnswer<appshared::AclV1>(appshared::Application::RudEv, sa::Text(body, "id"),
                                                   Value(Base->ErrorResultInfo("109. Cursor found error", Value(M()))));
  });
}

}  // namespace rudev::controllers
