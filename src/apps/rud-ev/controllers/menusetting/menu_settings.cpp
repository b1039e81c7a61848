// The top-menu settings: the entries of "TopMenu", the first legacy role's view of them, and their
// create, update and removal.
#include <string>

#include "apps/rud-ev/controllers/base/page_frame.h"
#include "apps/rud-ev/controllers/menusetting/menu_setting_controller.h"
#include "apps/rud-ev/models/access.h"
#include "apps/shared/legacy_login.h"
#include "apps/shared/top_menu_settings.h"
#include "dalven/filter.h"
#include "toolkit/m.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace {

using toolkit::M;
using toolkit::Value;

// Serves the top-menu settings page and its JSON routes. Each data route runs through DataRoute,
// which ends the request at a failed session gate before the work starts; the writing routes then
// also ask for their own right on kMenuSettingAccess. Reading needs the session alone. Work on the
// entries is left to the appshared templates, instantiated with rudev::TopMenuModel. The page gets
// the same three rights as flags, so what it is told comes from the same check the writing routes
// make.
const PageFrame kMenuSettingPage{};

// A data route: the session gate, JSON output, then the work.
template <class F>
Value DataRoute(const BaseController& base, wefta::WebContext& k, F&& work) {
  // The gate runs inside AvoidPanic as well, so a failure thrown there is handled like one in the
  // work.
  return base.AvoidPanic([&]() -> Value {
    auto guard = base.LoadBase(k);
    if (!guard) return guard.Answer;
    // Set only past the gate: a refused request returns before this line touches its output type.
    k.Config.OutputType = wefta::OutputJson;
    return work();
  });
}

// Creates or replaces the entry of the posted id; the store's "No ID" for an empty one.
Value StoreEntry(const BaseController& base, wefta::WebContext& k, Right right, const char* message) {
  // The right is checked before SaveMenuEntry is called, so a refused caller stores nothing.
  // Create and update share this path and differ only in the right and the message.
  auto gate = base.RequireRight(k, kMenuSettingAccess, right);
  if (!gate) return gate.Answer;
  return appshared::SaveMenuEntry<rudev::TopMenuModel>(base, k, message);
}

}  // namespace

Value MenuSettingController::Default(wefta::WebContext& k) {
  return RenderPage(*Base, k, kMenuSettingPage, [&](M& data) {
    k.Config.NoLog = true;
    data.Set("PageTitle", "Top Menu Settings");
    data.Set("Previlege", Value(BaseController::BuildPrevilege({})));
    // The gate is reduced to a flag and its answer dropped: a missing right gives false here and
    // does not end the page.
    data.Set("CanCreate", static_cast<bool>(Base->RequireRight(k, kMenuSettingAccess, Right::Create)));
    data.Set("CanUpdate", static_cast<bool>(Base->RequireRight(k, kMenuSettingAccess, Right::Update)));
    data.Set("CanDelete", static_cast<bool>(Base->RequireRight(k, kMenuSettingAccess, Right::Delete)));
  });
}

Value MenuSettingController::GetMenuTop(wefta::WebContext& k) {
  return DataRoute(*Base, k, [&]() -> Value {
    appshared::MenuEntryId req;  // decoded and not used
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    rudev::SysRolesModel role;
    // A request without a legacy role is passed on as nullptr, not as the default-built role,
    // which could not be told from a real one.
    const bool held = appshared::FirstLegacyRole(k, &role);
    return appshared::GrantedMenuEntries<rudev::TopMenuModel>(*Base, held ? &role : nullptr);
  });
}

Value MenuSettingController::GetAccessMenu(wefta::WebContext& k) {
  return DataRoute(*Base, k, [&]() -> Value {
    rudev::SysRolesModel role;
    const bool held = appshared::FirstLegacyRole(k, &role);
    return appshared::MenuRightsOfRequest(k, held ? &role : nullptr);
  });
}

Value MenuSettingController::GetSelectMenu(wefta::WebContext& k) {
  return DataRoute(*Base, k, [&]() -> Value {
    appshared::MenuEntryId req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    // An empty id passes a null filter instead of an equality with the empty text; an id "m1" asks
    // for _id equal to "m1".
    return appshared::MenuEntryList<rudev::TopMenuModel>(
        *Base, req.Id.empty() ? dalven::FilterPtr() : dalven::Eq("_id", Value(req.Id)));
  });
}

Value MenuSettingController::SaveMenuTop(wefta::WebContext& k) {
  return DataRoute(*Base, k, [&] { return StoreEntry(*Base, k, Right::Create, "Menu has been successfully created."); });
}

Value MenuSettingController::UpdateMenuTop(wefta::WebContext& k) {
  return DataRoute(*Base, k, [&] { return StoreEntry(*Base, k, Right::Update, "Menu has been successfully update."); });
}

Value MenuSettingController::DeleteMenuTop(wefta::WebContext& k) {
  return DataRoute(*Base, k, [&]() -> Value {
    // This route does not pass through StoreEntry, so it needs its own check before the removal.
    auto gate = Base->RequireRight(k, kMenuSettingAccess, Right::Delete);
    if (!gate) return gate.Answer;
    return appshared::RemoveMenuEntry<rudev::TopMenuModel>(*Base, k, "Menu has been successfully created.");
  });
}

}  // namespace rudev::controllers
