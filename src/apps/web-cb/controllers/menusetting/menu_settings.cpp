// The top-menu settings: the entries of "TopMenu", the first legacy role's view of them, and their
// create, update and removal.
#include <string>
#include <vector>

#include "apps/shared/top_menu_settings.h"
#include "apps/web-cb/controllers/m/master_routes.h"
#include "apps/web-cb/controllers/menusetting/menu_setting_controller.h"
#include "apps/web-cb/models/masters.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

namespace {

using masters::Check;
using masters::Output;
using toolkit::M;
using toolkit::Value;

// Creates or replaces the entry of the posted id; the store's "No ID" for an empty one.
Value StoreEntry(const BaseController& base, wefta::WebContext& k, const char* message) {
  // The right is tested before anything is stored: a refused caller gets the gate's own answer and
  // SaveMenuEntry is not reached. Both save routes end here, so creating an entry asks for the
  // Update right as well.
  auto gate = masters::RequireWrite(base, k, masters::kConfigAccess, Right::Update);
  if (!gate) return gate.Answer;
  return appshared::SaveMenuEntry<webcb::TopMenuModel>(base, k, message);
}

}  // namespace

Value MenuSettingController::Default(wefta::WebContext& k) {
  return masters::Route(*Base, k, Check::LoadBase, Output::Page, [&] {
    // CanSave and CanDelete test the same access and rights that StoreEntry and DeleteMenuTop
    // demand. Change them together, or the page offers actions that the write routes refuse. They
    // only inform the view; each write tests its right again.
    masters::PlainForm(k);
    return Value(M{{"Previlege", Value(masters::PagePrevilege())},
                   {"CanSave", Value(masters::Holds(*Base, k, masters::kConfigAccess, Right::Update))},
                   {"CanDelete", Value(masters::Holds(*Base, k, masters::kConfigAccess, Right::Delete))}});
  });
}

Value MenuSettingController::GetMenuTop(wefta::WebContext& k) {
  return masters::Route(*Base, k, Check::LoadBase, Output::Json, [&]() -> Value {
    appshared::MenuEntryId req;  // decoded and not used
    // Although the request goes unused, decoding it still decides the answer: a body that does not
    // decode ends here with an error, before any role is read.
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    webcb::SysRolesModel role;
    // The flag tells whether a role was found. Without one a null pointer is passed on, so the
    // blank `role` is not mistaken for a role the user holds.
    const bool held = Base->FirstLegacyRole(k, &role);
    return appshared::GrantedMenuEntries<webcb::TopMenuModel>(*Base, held ? &role : nullptr);
  });
}

Value MenuSettingController::GetAccessMenu(wefta::WebContext& k) {
  return masters::Route(*Base, k, Check::LoadBase, Output::Json, [&]() -> Value {
    webcb::SysRolesModel role;
    const bool held = Base->FirstLegacyRole(k, &role);
    return appshared::MenuRightsOfRequest(k, held ? &role : nullptr);
  });
}

Value MenuSettingController::GetSelectMenu(wefta::WebContext& k) {
  return masters::Route(*Base, k, Check::LoadBase, Output::Json, [&]() -> Value {
    appshared::MenuEntryId req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    // An empty id passes a null filter instead of a comparison with an empty "_id"; a posted id
    // "m1" becomes the condition "_id" equal to "m1".
    return appshared::MenuEntryList<webcb::TopMenuModel>(*Base, req.Id.empty() ? dalven::FilterPtr() : dalven::Eq("_id", Value(req.Id)));
  });
}

Value MenuSettingController::SaveMenuTop(wefta::WebContext& k) {
  return masters::Route(*Base, k, Check::LoadBase, Output::Json,
                        [&] { return StoreEntry(*Base, k, "Menu has been successfully created."); });
}

Value MenuSettingController::UpdateMenuTop(wefta::WebContext& k) {
  // Differs from SaveMenuTop in the message alone. Whether an entry is created or replaced depends
  // on the posted id, not on which of the two routes was called.
  return masters::Route(*Base, k, Check::LoadBase, Output::Json,
                        [&] { return StoreEntry(*Base, k, "Menu has been successfully update."); });
}

Value MenuSettingController::DeleteMenuTop(wefta::WebContext& k) {
  return masters::Route(*Base, k, Check::LoadBase, Output::Json, [&]() -> Value {
    // Removal has a right of its own: a user holding only Update can save entries but is stopped
    // here.
    auto gate = masters::RequireWrite(*Base, k, masters::kConfigAccess, Right::Delete);
    if (!gate) return gate.Answer;
    return appshared::RemoveMenuEntry<webcb::TopMenuModel>(*Base, k, "Menu has been successfully deleted.");
  });
}

}  // namespace webcb::controllers
