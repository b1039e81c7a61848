// The menu management: rud-ev's menu items of the access control ("acl_access").
#include "apps/rud-ev/controllers/acl/acl_menu_handlers.h"

#include <string>
#include <utility>

#include "acl/v1/acl.h"
#include "acl/v1/records.h"
#include "apps/shared/account_admin.h"
#include "apps/shared/admin_payloads.h"
#include "apps/shared/admin_save_open.h"
#include "apps/shared/menu_items.h"
#include "apps/shared/store_reads.h"
#include "apps/shared/write_body.h"
#include "dalven/filter.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace appshared {
PXQ_RECORD(appshared, SaveMenuPayload<acl::v1::Access>, (Mode)(Data))
}  // namespace appshared

namespace rudev::controllers {

using SaveMenuPayload = appshared::SaveMenuPayload<acl::v1::Access>;

namespace {

using toolkit::M;
using toolkit::Value;

constexpr const char* kMenuTable = "acl_access";
constexpr const char* kMenuModule = "Menu Management";
constexpr const char* kMenuAccessID = "RBCONF";
const appshared::SaveRights<Right> kMenuRights{kMenuAccessID, Right::Create, Right::Update};

dalven::ConnectionPtr RetailMenuConnection(const BaseController& b) {
  return b.AclCtx ? b.AclCtx->Connection : nullptr;
}

// The first item whose stored key equals the id; the data layer's "Not found" when there is none.
toolkit::Error ReadRetailMenuItem(const BaseController& b, const std::string& key, const std::string& id,
                                  acl::v1::Access* out) {
  return appshared::ReadOne(RetailMenuConnection(b), kMenuTable, {dalven::Eq(key, id)}, out);
}

Value RetailMenuDenied(const BaseController& b) { return Value(b.ErrorResultInfo(kAccessDenied)); }

}  // namespace

bool IsRetailMenuID(const std::string& id) { return appshared::OwnMenuID(appshared::Application::RudEv, id); }

Value AclMenuHandlers::GetMenuList(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    if (auto refused = appshared::OpenAdminRead(*Base, k, kMenuAccessID, Right::Read)) return *refused;
    // The starts-with filter compares without regard to letter case: "RB", "rb", "Rb" and "rB".
    auto [rows, err] =
        appshared::ReadAll(RetailMenuConnection(*Base), kMenuTable, {dalven::Startwith("id", "RB")}, {"index"});
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    toolkit::List out;
    out.reserve(rows.size());
    for (M& row : rows) out.push_back(Value(std::move(row)));
    return Value(Base->SetResultInfo(false, "", Value(std::move(out))));
  });
}

Value AclMenuHandlers::GetMenuManagementReferences(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    if (auto refused = appshared::OpenAdminRead(*Base, k, kMenuAccessID, Right::Read)) return *refused;
    return Value(Base->SetResultInfo(false, "", Value(M{{"MenuData", Value(acl::v1::Access{})}})));
  });
}

Value AclMenuHandlers::GetMenu(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    if (auto refused = appshared::OpenAdminRead(*Base, k, kMenuAccessID, Right::Read)) return *refused;
    appshared::IdPayload payload;
    if (toolkit::Error err = k.GetPayload(&payload)) return Value(Base->ErrorResultInfo(err.Text()));
    acl::v1::Access item;
    if (toolkit::Error err = ReadRetailMenuItem(*Base, "id", payload.Id, &item))
      return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", Value(item)));
  });
}

Value AclMenuHandlers::SaveMenu(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    // The mode decides the right; a body that does not decode asks for the right to change. A body without
    // its mode or its item is refused before anything is read or written.
    SaveMenuPayload payload;
    bool create = false;
    if (auto refused = appshared::OpenAdminSave(*Base, k, kMenuRights, appshared::MenuSaveKeys(), &payload, &create,
                                                {appshared::SaveAuditAt::AfterRight, [&] {
                                                   Base->Action(k, kMenuModule, "Save Menu Management", "", "", "", "", "");
                                                 }}))
      return *refused;

    // Only an item of rud-ev's ("RB…") is saved here: another application's id, or none (which would
    // become a random id rud-ev never lists), is refused.
    const acl::v1::Access& in = payload.Data;
    acl::v1::Access item;
    auto [start, serr] = appshared::MenuItemToSave(
        appshared::Application::RudEv, create, in,
        [&](const char* key, const std::string& id, acl::v1::Access* out) { return ReadRetailMenuItem(*Base, key, id, out); },
        &item);
    if (start == appshared::MenuSaveStart::Denied) return RetailMenuDenied(*Base);
    if (start == appshared::MenuSaveStart::Failed) return Value(Base->ErrorResultInfo(serr.Text()));
    appshared::CopyMenuEdits(in, item);
    // The first version writes the declared keys onto the stored document: keys it does not declare
    // (the second version's applications) stay, and an item naming no application is named rud-ev's, so
    // that the top menu, which lists the items of the application, shows it to the roles granted it.
    if (toolkit::Error err = appshared::StoreMenuItem(
            appshared::Application::RudEv, item, [](acl::v1::Access& a) { return acl::v1::Save(a); },
            RetailMenuConnection(*Base)))
      return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", Value()));
  });
}

Value AclMenuHandlers::RemoveMenu(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, kMenuAccessID, Right::Delete);
    if (!gate) return gate.Answer;
    Base->Action(k, kMenuModule, "Delete Menu Management", "", "", "", "", "");
    if (std::string fault = appshared::WriteBodyFault(k.JsonBody(), {{"Id", appshared::BodyType::Text}}); !fault.empty())
      return Value(Base->ErrorResultInfo(fault));
    appshared::IdPayload payload;
    if (toolkit::Error err = k.GetPayload(&payload)) return Value(Base->ErrorResultInfo(err.Text()));
    acl::v1::Access item;
    if (ReadRetailMenuItem(*Base, "_id", payload.Id, &item)) return Value();  // nothing of that id: JSON null
    if (!appshared::MenuItemMayChange(appshared::Application::RudEv, item)) return RetailMenuDenied(*Base);
    // Children and the grants naming the item stay as they are.
    if (toolkit::Error err = acl::v1::Delete(item)) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", Value(item)));
  });
}

}  // namespace rudev::controllers
