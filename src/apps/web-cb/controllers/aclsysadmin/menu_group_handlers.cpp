// The system administration's menu-item and group routes.
#include <string>
#include <vector>

#include "acl/v2/acl.h"
#include "apps/shared/avoid_panic.h"
#include "apps/shared/create_result.h"
#include "apps/shared/own_access_items.h"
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

constexpr const char* kMenuEnableNotBoolean = "Enable must be true or false";
// Create, read, update and delete.
constexpr int64_t kFullGrant = 15;

}  // namespace

Value AclSysAdminController::SaveMenu(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    if (auto refused = sysadmin::AdminGate(*Base, k, sysadmin::Refusal::ResultInfo)) return *refused;
    ResultInfo ri = Base->ErrorResultInfo("Save data user");
    M body;
    if (!sysadmin::ReadPayload(k, &body, &ri)) return Value(ri);
    toolkit::Println("===========enable=======");
    toolkit::Println(k.Form("Enable"));
    const Value* enable = body.Find("Enable");
    if (!enable || enable->Kind() != toolkit::Kind::Bool) {
      ri.Message = kMenuEnableNotBoolean;
      return Value(ri);
    }

    // An existing item keeps its icon, its other groups, its special accesses and its applications, so
    // that it stays in the menus it was in.
    acl::v2::Access item;
    const std::string id = sysadmin::Text(body, "ID");
    if (!id.empty()) {
      sysadmin::Stored stored = sysadmin::Classify(acl::v2::FindByID(item, id));
      if (stored.err) {
        ri.Message = "110. save user found : " + stored.err.Text();
        return Value(ri);
      }
      if (!stored.found) item = acl::v2::Access{};
      if (stored.found && !sysadmin::IsOwnItem(item.Application)) {
        ri.Message = sysadmin::OtherApplicationMessage("menu item", id);
        return Value(ri);
      }
    }
    item.ID = id;
    item.Title = sysadmin::Text(body, "Title");
    item.Category = acl::v2::AccessCategoryMenu;
    item.ParentId = sysadmin::Text(body, "ParentId");
    item.Url = sysadmin::Text(body, "Url");
    item.Index = body.GetInt("Index");
    item.Group1 = sysadmin::Text(body, "Group1");
    item.Enable = enable->Bool();
    if (toolkit::Error err = acl::v2::Save(item)) {
      ri.Message = "110. save user found : " + err.Text();
      return Value(ri);
    }
    ri.IsError = false;
    ri.Message = "Save data user";
    ri.Data = Value();
    return Value(ri);
  });
}

Value AclSysAdminController::DeleteDataMenu(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    if (auto refused = sysadmin::AdminGate(*Base, k, sysadmin::Refusal::ResultInfo)) return *refused;
    constexpr sysadmin::DeleteRoute kRoute{"Id", "Delete data Menu", "delete menu found : ", "Menu ID not found"};
    return sysadmin::DeleteByID(k, kRoute, [](const std::string& id) {
      acl::v2::Access item;
      sysadmin::Stored stored = sysadmin::Classify(acl::v2::FindByID(item, id));
      if (stored.err) return stored.err;
      if (stored.found && !sysadmin::IsOwnItem(item.Application))
        return toolkit::Error(sysadmin::OtherApplicationMessage("menu item", id));
      item = acl::v2::Access{};
      item.ID = id;
      return acl::v2::Delete(item);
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
    acl::v2::Group group;
    const std::string id = sysadmin::Text(body, "Id");
    // Only web-cb's roles, granting only web-cb's menu items.
    if (!sysadmin::IsOwnRole(id)) return Value(CreateResult(false, Value(), sysadmin::OtherApplicationMessage("role", id)));
    std::vector<std::string> granted;
    for (const std::string& accessID : sysadmin::CommaPieces(sysadmin::Text(body, "listRole")))
      if (!accessID.empty()) granted.push_back(accessID);
    if (toolkit::Error err = appshared::CheckOwnAccessIDs(Base->AclCtx ? Base->AclCtx->Connection : nullptr,
                                                          {dalven::Eq("application", Base->APP_NAME)}, granted))
      return Value(CreateResult(false, Value(), err.Text()));
    if (!id.empty()) {
      sysadmin::Stored stored = sysadmin::Classify(acl::v2::FindByID(group, id));
      if (stored.err) return Value(CreateResult(false, Value(), "gagal"));
      if (!stored.found) group = acl::v2::Group{};
    }
    group.ID = id;
    group.Title = sysadmin::Text(body, "Name");
    group.Enable = sysadmin::Text(body, "valueEnable") == "true";
    group.Grants.clear();
    for (const std::string& accessID : sysadmin::CommaPieces(sysadmin::Text(body, "listRole")))
      group.Grants.push_back(acl::AccessGrant{accessID, kFullGrant});
    if (toolkit::Error err = acl::v2::Save(group)) return Value(CreateResult(false, Value(), "gagal"));
    return Value(CreateResult(true, Value(body), "success"));
  });
}

Value AclSysAdminController::GetGroupById(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    if (auto refused = sysadmin::AdminGate(*Base, k, sysadmin::Refusal::CreateResult)) return *refused;
    M body;
    if (toolkit::Error err = k.GetPayload(&body)) return Value(err.Text());
    acl::v2::Group group;
    if (acl::v2::FindByID(group, sysadmin::Text(body, "id"))) return Value(CreateResult(false, Value(), "Group User Not Found"));
    return Value(group);
  });
}

Value AclSysAdminController::DeleteGroup(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    if (auto refused = sysadmin::AdminGate(*Base, k, sysadmin::Refusal::CreateResult)) return *refused;
    M body;
    if (toolkit::Error err = k.GetPayload(&body)) return Value(err.Text());
    const std::string id = sysadmin::Text(body, "id");
    if (!sysadmin::IsOwnRole(id)) return Value(CreateResult(false, Value(), sysadmin::OtherApplicationMessage("role", id)));
    auto [cur, err] = acl::v2::Find(acl::v2::User{}, dalven::Eq("groups", id));
    if (err || !cur) return Value(Base->ErrorResultInfo("109. Cursor found error", Value(M())));
    std::vector<acl::v2::User> members;
    toolkit::Error ferr = cur->Fetch(&members, 0, false);
    cur->Close();
    // A member list that could not be read counts as a member: nothing is deleted.
    if (ferr || !members.empty()) return Value(CreateResult(false, Value(), "Delete Group Failed"));
    acl::v2::Group group;
    if (acl::v2::FindByID(group, id)) return Value(CreateResult(false, Value(), "Group User Not Found"));
    if (acl::v2::Delete(group)) return Value(CreateResult(false, Value(), "Delete Group Failed"));
    return Value(CreateResult(true, Value(), "Delete Group Success"));
  });
}

}  // namespace webcb::controllers
