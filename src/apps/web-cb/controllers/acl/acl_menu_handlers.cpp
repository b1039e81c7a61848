// The menu administration: the access control's menu items ("acl_access").
#include "apps/web-cb/controllers/acl/acl_menu_handlers.h"

#include <string>

#include "acl/v2/acl.h"
#include "apps/shared/account_admin.h"
#include "apps/shared/admin_payloads.h"
#include "apps/shared/admin_save_open.h"
#include "apps/shared/avoid_panic.h"
#include "apps/shared/menu_items.h"
#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace appshared {
PXQ_RECORD(appshared, SaveMenuPayload<acl::v2::Access>, (Mode)(Data))
}  // namespace appshared

namespace webcb::controllers {

using SaveMenuPayload = appshared::SaveMenuPayload<acl::v2::Access>;

namespace {

using toolkit::M;
using toolkit::Value;

constexpr const char* kMenuTable = "acl_access";
constexpr const char* kMenuModule = "Menu Management";
constexpr const char* kMenuAccessID = "APPCONFIG";
const appshared::SaveRights<Right> kMenuRights{kMenuAccessID, Right::Create, Right::Update};
constexpr const char* kOtherApplicationsItem = "Access denied";  // another application's item

dalven::ConnectionPtr MenuConnection(const BaseController& b) { return b.AclCtx ? b.AclCtx->Connection : nullptr; }

// The first item whose stored key equals the id; the data layer's "Not found" when there is none.
toolkit::Error ReadMenuItem(const BaseController& b, const std::string& key, const std::string& id, acl::v2::Access* out) {
  return appshared::ReadOne(MenuConnection(b), kMenuTable, {dalven::Eq(key, id)}, out);
}

// The record form of an item; a blank list of applications is written as null.
Value MenuRecordForm(const acl::v2::Access& item) {
  M m;
  if (toolkit::StructToM(Value(item), &m)) return Value(item);
  if (item.Application.empty()) m.Set("Application", Value());
  return Value(m);
}

}  // namespace

Value AclMenuHandlers::GetMenuList(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    if (auto refused = appshared::OpenAdminRead(*Base, k, kMenuAccessID, Right::Read)) return *refused;
    auto [rows, err] = appshared::ReadAll(MenuConnection(*Base), kMenuTable, {}, {"index"});
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    // Only web-cb's items: the other applications' are managed there, and every item in the portal.
    toolkit::List out;
    for (M& row : rows)
      if (appshared::MenuRowOf(appshared::Application::WebCb, row)) out.push_back(Value(std::move(row)));
    return Value(Base->SetResultInfo(false, "", Value(out)));
  });
}

Value AclMenuHandlers::GetMenuManagementReferences(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    if (auto refused = appshared::OpenAdminRead(*Base, k, kMenuAccessID, Right::Read)) return *refused;
    return Value(Base->SetResultInfo(false, "", Value(M{{"MenuData", MenuRecordForm(acl::v2::Access{})}})));
  });
}

Value AclMenuHandlers::GetMenu(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    if (auto refused = appshared::OpenAdminRead(*Base, k, kMenuAccessID, Right::Read)) return *refused;
    appshared::IdPayload payload;
    if (toolkit::Error err = k.GetPayload(&payload)) return Value(Base->ErrorResultInfo(err.Text()));
    acl::v2::Access item;
    if (toolkit::Error err = ReadMenuItem(*Base, "id", payload.Id, &item)) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", MenuRecordForm(item)));
  });
}

Value AclMenuHandlers::SaveMenu(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    // The audit entry stands for every request that passed the session gate, also those that fail. A body
    // without its mode or its item is refused before anything is read.
    SaveMenuPayload payload;
    bool create = false;
    if (auto refused = appshared::OpenAdminSave(*Base, k, kMenuRights, appshared::MenuSaveKeys(), &payload, &create,
                                                {appshared::SaveAuditAt::AfterSession, [&] {
                                                   Base->Action(k, kMenuModule, "Save Menu Management", "", "", "", "", "");
                                                 }}))
      return *refused;

    // Another application's item (rud-ev's "RB…", one of other applications only) is changed there; a new
    // item is web-cb's.
    const acl::v2::Access& in = payload.Data;
    acl::v2::Access item;
    auto [start, serr] = appshared::MenuItemToSave(
        appshared::Application::WebCb, create, in,
        [&](const char* key, const std::string& id, acl::v2::Access* out) { return ReadMenuItem(*Base, key, id, out); },
        &item);
    if (start == appshared::MenuSaveStart::Denied) return Value(Base->ErrorResultInfo(kOtherApplicationsItem));
    if (start == appshared::MenuSaveStart::Failed) return Value(Base->ErrorResultInfo(serr.Text()));
    appshared::CopyMenuEdits(in, item);
    if (toolkit::Error err = acl::v2::Save(item)) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", Value()));
  });
}

Value AclMenuHandlers::RemoveMenu(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    Base->Action(k, kMenuModule, "Delete Menu Management", "", "", "", "", "");
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, kMenuAccessID, Right::Delete);
    if (!gate) return gate.Answer;
    appshared::IdPayload payload;
    if (toolkit::Error err = k.GetPayload(&payload)) return Value(Base->ErrorResultInfo(err.Text()));
    acl::v2::Access item;
    if (ReadMenuItem(*Base, "_id", payload.Id, &item)) return Value();  // nothing of that id: JSON null
    if (!appshared::MenuItemMayChange(appshared::Application::WebCb, item))
      return Value(Base->ErrorResultInfo(kOtherApplicationsItem));
    // Children and the grants naming the item stay as they are.
    if (toolkit::Error err = acl::v2::Delete(item)) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", MenuRecordForm(item)));
  });
}

}  // namespace webcb::controllers
