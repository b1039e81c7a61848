// The system administration's menu-item and group routes.
#include <string>
#include <vector>

#include "apps/shared/acl_versions.h"
#include "apps/shared/avoid_panic.h"
#include "apps/shared/create_result.h"
#include "apps/shared/own_access_items.h"
#include "apps/shared/sysadmin_saves.h"
#include "apps/web-cb/controllers/aclsysadmin/acl_sys_admin_controller.h"
#include "apps/web-cb/controllers/aclsysadmin/sysadmin_common.h"
#include "dalven/filter.h"
#include "toolkit/m.h"
#include "toolkit/print.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

namespace {

using appshared::CreateResult;
using toolkit::M;
using toolkit::Value;

namespace sa = appshared::sysadmin;

// web-cb's menu items: those whose applications hold "web-cb".
bool WebcbItem(const acl::v2::Access& item) { return sysadmin::IsOwnItem(item.Application); }

}  // namespace

Value AclSysAdminController::SaveMenu(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    if (auto refused = sysadmin::AdminGate(*Base, k, sysadmin::Refusal::ResultInfo)) return *refused;
    ResultInfo ri = Base->ErrorResultInfo("Save data user");
    M body;
    if (!sysadmin::ReadPayload(k, &body, &ri)) return Value(ri);
    toolkit::Println("===========enable=======");
    toolkit::Println(k.Form("Enable"));
    // An existing item keeps its icon, its other groups, its special accesses and its applications, so
    // that it stays in the menus it was in; a new one is web-cb's.
    return sa::SaveMenuAnswer<appshared::AclV2>(body, ri, appshared::Application::WebCb, WebcbItem);
  });
}

Value AclSysAdminController::DeleteDataMenu(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    if (auto refused = sysadmin::AdminGate(*Base, k, sysadmin::Refusal::ResultInfo)) return *refused;
    constexpr sysadmin::DeleteRoute kRoute{"Id", "Delete data Menu", "delete menu found : ", "Menu ID not found"};
    return sysadmin::DeleteByID(k, kRoute, [](const std::string& id) {
      return sa::DeleteMenuOf<appshared::AclV2>(appshared::Application::WebCb, WebcbItem, id);
    });
  });
}

Value AclSysAdminController::SaveGroupUser(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    if (auto refused = sysadmin::AdminGate(*Base, k, sysadmin::Refusal::CreateResult)) return *refused;
    M body;
    if (toolkit::Error err = k.GetPayload(&body)) return Value(err.Text());

    // An existing group keeps its owner, type, configurations, applications and flags; its grants are
    // replaced by the posted ones.
    const std::string id = sysadmin::Text(body, "Id");
    // Only web-cb's roles, granting only web-cb's menu items.
    if (!sysadmin::IsOwnRole(id)) return Value(CreateResult(false, Value(), sysadmin::OtherApplicationMessage("role", id)));
    std::vector<std::string> granted;
    for (const std::string& accessID : sysadmin::CommaPieces(sysadmin::Text(body, "listRole")))
      if (!accessID.empty()) granted.push_back(accessID);
    if (auto refused = appshared::sysadmin::TooManyGrants(granted)) return *refused;
    if (toolkit::Error err = appshared::CheckOwnAccessIDs(Base->AclCtx ? Base->AclCtx->Connection : nullptr,
                                                          {dalven::Eq("application", Base->APP_NAME)}, granted))
      return Value(CreateResult(false, Value(), err.Text()));
    return sa::SaveGroupAnswer<appshared::AclV2>(id, sysadmin::Text(body, "Name"),
                                                 sysadmin::Text(body, "valueEnable") == "true",
                                                 sysadmin::CommaPieces(sysadmin::Text(body, "listRole")), body);
  });
}

Value AclSysAdminController::GetGroupById(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    if (auto refused = sysadmin::AdminGate(*Base, k, sysadmin::Refusal::CreateResult)) return *refused;
    M body;
    if (toolkit::Error err = k.GetPayload(&body)) return Value(err.Text());
    // Another application's role is none of this administration's: it reads as none.
    return sa::GroupByIDAnswer<appshared::AclV2>(appshared::Application::WebCb, sysadmin::Text(body, "id"));
  });
}

Value AclSysAdminController::DeleteGroup(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    if (auto refused = sysadmin::AdminGate(*Base, k, sysadmin::Refusal::CreateResult)) return *refused;
    M body;
    if (toolkit::Error err = k.GetPayload(&body)) return Value(err.Text());
    return sa::DeleteGroupAnswer<appshared::AclV2>(appshared::Application::WebCb, sysadmin::Text(body, "id"),
                                                   Value(Base->ErrorResultInfo("109. Cursor found error", Value(M()))));
  });
}

}  // namespace webcb::controllers
