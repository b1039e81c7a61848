// The top-menu settings: the entries of "TopMenu", the first legacy role's view of them, and their
// create, update and removal.
#include <string>
#include <vector>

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

struct MenuEntryId {
  std::string Id;
};
PXQ_RECORD(controllers, MenuEntryId, (Id))

struct MenuEntry {
  std::string Id;
  std::string PageId;
  std::string Parent;
  std::string Title;
  std::string Url;
  int64_t IndexMenu = 0;
  bool Enable = false;
};
PXQ_RECORD(controllers, MenuEntry, (Id)(PageId)(Parent)(Title)(Url)(IndexMenu)(Enable))

// The entries the filter selects (all without), read twice as the list answer counts them.
Value EntryList(const BaseController& base, const dalven::FilterPtr& where) {
  M options;
  if (where) options.Set("where", Value(where));
  auto read = [&](std::vector<webcb::TopMenuModel>* rows) -> toolkit::Error {
    auto [cur, err] = base.Ctx->Find(webcb::TopMenuModel{}, options);
    if (err || !cur) return err ? err : toolkit::Error("No cursor");
    return cur->Fetch(rows, 0, true);
  };
  std::vector<webcb::TopMenuModel> records, counted;
  if (auto err = read(&records)) return Value(base.ErrorResultInfo(err.Text()));
  if (auto err = read(&counted)) return Value(base.ErrorResultInfo(err.Text()));
  return Value(base.SetResultInfo(false, "", Value(M{{"Records", Value(records)},
                                                     {"Count", Value(static_cast<int64_t>(counted.size()))}})));
}

Value EmptyList(const BaseController& base) {
  return Value(base.SetResultInfo(false, "", Value(M{{"Records", Value(toolkit::List{})}, {"Count", Value(int64_t{0})}})));
}

// Creates or replaces the entry of the posted id; the store's "No ID" for an empty one.
Value StoreEntry(const BaseController& base, wefta::WebContext& k, const char* message) {
  auto gate = masters::RequireWrite(base, k, masters::kConfigAccess, Right::Update);
  if (!gate) return gate.Answer;
  MenuEntry req;
  if (auto err = k.GetPayload(&req)) return Value(base.ErrorResultInfo(err.Text()));
  webcb::TopMenuModel entry;
  entry.Id = req.Id;
  entry.PageId = req.PageId;
  entry.Parent = req.Parent;
  entry.Title = req.Title;
  entry.Url = req.Url;
  entry.IndexMenu = req.IndexMenu;
  entry.Enable = req.Enable;
  entry.Haschild = false;
  if (auto err = base.Ctx->Save(entry)) return Value(base.ErrorResultInfo(err.Text()));
  return Value(base.SetResultInfo(false, message, Value()));
}

}  // namespace

Value MenuSettingController::Default(wefta::WebContext& k) {
  return masters::Route(*Base, k, Check::LoadBase, Output::Page, [&] {
    masters::PlainForm(k);
    return Value(M{{"Previlege", Value(masters::PagePrevilege())},
                   {"CanSave", Value(masters::Holds(*Base, k, masters::kConfigAccess, Right::Update))},
                   {"CanDelete", Value(masters::Holds(*Base, k, masters::kConfigAccess, Right::Delete))}});
  });
}

Value MenuSettingController::GetMenuTop(wefta::WebContext& k) {
  return masters::Route(*Base, k, Check::LoadBase, Output::Json, [&]() -> Value {
    MenuEntryId req;  // decoded and not used
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    webcb::SysRolesModel role;
    if (!Base->FirstLegacyRole(k, &role)) return EmptyList(*Base);
    toolkit::List ids;
    for (const auto& entry : role.Menu)
      if (entry.Access) ids.push_back(Value(entry.Menuid));
    if (ids.empty()) return EmptyList(*Base);
    return EntryList(*Base, dalven::And(dalven::Eq("Enable", Value(true)), dalven::InList("_id", ids)));
  });
}

Value MenuSettingController::GetAccessMenu(wefta::WebContext& k) {
  return masters::Route(*Base, k, Check::LoadBase, Output::Json, [&]() -> Value {
    const std::string url = k.Request ? k.Request->URL : std::string();
    toolkit::List rights;
    webcb::SysRolesModel role;
    if (!Base->FirstLegacyRole(k, &role)) return Value(rights);
    for (const auto& entry : role.Menu) {
      if (entry.Url != url) continue;
      rights.push_back(Value(M{{"view", entry.View},
                               {"create", entry.Create},
                               {"approve", entry.Approve},
                               {"delete", entry.Delete},
                               {"process", entry.Process},
                               {"edit", entry.Edit}}));
    }
    return Value(rights);
  });
}

Value MenuSettingController::GetSelectMenu(wefta::WebContext& k) {
  return masters::Route(*Base, k, Check::LoadBase, Output::Json, [&]() -> Value {
    MenuEntryId req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    return EntryList(*Base, req.Id.empty() ? dalven::FilterPtr() : dalven::Eq("_id", Value(req.Id)));
  });
}

Value MenuSettingController::SaveMenuTop(wefta::WebContext& k) {
  return masters::Route(*Base, k, Check::LoadBase, Output::Json,
                        [&] { return StoreEntry(*Base, k, "Menu has been successfully created."); });
}

Value MenuSettingController::UpdateMenuTop(wefta::WebContext& k) {
  return masters::Route(*Base, k, Check::LoadBase, Output::Json,
                        [&] { return StoreEntry(*Base, k, "Menu has been successfully update."); });
}

Value MenuSettingController::DeleteMenuTop(wefta::WebContext& k) {
  return masters::Route(*Base, k, Check::LoadBase, Output::Json, [&]() -> Value {
    auto gate = masters::RequireWrite(*Base, k, masters::kConfigAccess, Right::Delete);
    if (!gate) return gate.Answer;
    MenuEntryId req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    webcb::TopMenuModel entry;
    if (auto err = Base->Ctx->GetById(entry, Value(req.Id))) return Value(Base->ErrorResultInfo(err.Text()));
    if (auto err = Base->Ctx->Delete(entry)) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "Menu has been successfully deleted.", Value()));
  });
}

}  // namespace webcb::controllers
