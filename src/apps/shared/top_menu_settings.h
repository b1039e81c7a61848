// The rules of the top-menu settings that web-cb and rud-ev share: the list answer {"Records",
// "Count"} over "TopMenu", the first legacy role's granted entries and rights maps, and the stored
// form of a posted entry. The applications pass their own base controller (Ctx, SetResultInfo,
// ErrorResultInfo) and record types (TopMenuModel, SysRolesModel).
//
// Threads: the functions hold no state of their own; they may run from any request at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "toolkit/value.h"
#include "wefta/web_context.h"

namespace appshared {

// The payload of the reads and the removal.
struct MenuEntryId {
  std::string Id;
};
PXQ_RECORD(appshared, MenuEntryId, (Id))

// The payload of a save: every field but Haschild, which a save always stores false.
struct MenuEntryPayload {
  std::string Id;
  std::string PageId;
  std::string Parent;
  std::string Title;
  std::string Url;
  int64_t IndexMenu = 0;
  bool Enable = false;
};
PXQ_RECORD(appshared, MenuEntryPayload, (Id)(PageId)(Parent)(Title)(Url)(IndexMenu)(Enable))

template <class Entry>
Entry MenuEntryFrom(const MenuEntryPayload& req) {
  Entry entry;
  entry.Id = req.Id;
  entry.PageId = req.PageId;
  entry.Parent = req.Parent;
  entry.Title = req.Title;
  entry.Url = req.Url;
  entry.IndexMenu = req.IndexMenu;
  entry.Enable = req.Enable;
  entry.Haschild = false;
  return entry;
}

// Creates or replaces the entry of the posted id (the caller has checked the right); the store's "No ID"
// for an empty one, the message otherwise.
template <class Entry, class Base>
toolkit::Value SaveMenuEntry(const Base& base, wefta::WebContext& k, const std::string& message) {
  MenuEntryPayload req;
  if (auto err = k.GetPayload(&req)) return toolkit::Value(base.ErrorResultInfo(err.Text()));
  Entry entry = MenuEntryFrom<Entry>(req);
  if (auto err = base.Ctx->Save(entry)) return toolkit::Value(base.ErrorResultInfo(err.Text()));
  return toolkit::Value(base.SetResultInfo(false, message, toolkit::Value()));
}

// Removes the entry of the posted {Id} (the caller has checked the right); the read's not-found text
// when there is none, the message otherwise.
template <class Entry, class Base>
toolkit::Value RemoveMenuEntry(const Base& base, wefta::WebContext& k, const std::string& message) {
  MenuEntryId req;
  if (auto err = k.GetPayload(&req)) return toolkit::Value(base.ErrorResultInfo(err.Text()));
  Entry entry;
  if (auto err = base.Ctx->GetById(entry, toolkit::Value(req.Id))) return toolkit::Value(base.ErrorResultInfo(err.Text()));
  if (auto err = base.Ctx->Delete(entry)) return toolkit::Value(base.ErrorResultInfo(err.Text()));
  return toolkit::Value(base.SetResultInfo(false, message, toolkit::Value()));
}

// The list answer with no entries.
template <class Base>
toolkit::Value EmptyMenuList(const Base& base) {
  return toolkit::Value(base.SetResultInfo(
      false, "", toolkit::Value(toolkit::M{{"Records", toolkit::Value(toolkit::List{})}, {"Count", toolkit::Value(int64_t{0})}})));
}

// The entries the filter selects (all without), read twice as the list answer counts them.
template <class Entry, class Base>
toolkit::Value MenuEntryList(const Base& base, const dalven::FilterPtr& where) {
  toolkit::M options;
  if (where) options.Set("where", toolkit::Value(where));
  auto read = [&](std::vector<Entry>* rows) -> toolkit::Error {
    auto [cur, err] = base.Ctx->Find(Entry{}, options);
    if (err || !cur) return err ? err : toolkit::Error("No cursor");
    return cur->Fetch(rows, 0, true);
  };
  std::vector<Entry> records, counted;
  if (auto err = read(&records)) return toolkit::Value(base.ErrorResultInfo(err.Text()));
  if (auto err = read(&counted)) return toolkit::Value(base.ErrorResultInfo(err.Text()));
  return toolkit::Value(base.SetResultInfo(
      false, "", toolkit::Value(toolkit::M{{"Records", toolkit::Value(records)},
                                           {"Count", toolkit::Value(static_cast<int64_t>(counted.size()))}})));
}

// The enabled entries among the role's menus with Access (none without a role).
template <class Entry, class Role, class Base>
toolkit::Value GrantedMenuEntries(const Base& base, const Role* role) {
  if (!role) return EmptyMenuList(base);
  toolkit::List ids;
  for (const auto& entry : role->Menu)
    if (entry.Access) ids.push_back(toolkit::Value(entry.Menuid));
  if (ids.empty()) return EmptyMenuList(base);
  return MenuEntryList<Entry>(base, dalven::And(dalven::Eq("Enable", toolkit::Value(true)), dalven::InList("_id", ids)));
}

// The role's rights maps {view, create, approve, delete, process, edit} for the menus whose Url is the
// request's whole URL, query included (an empty list without a role).
template <class Role>
toolkit::Value MenuRightsOfRequest(wefta::WebContext& k, const Role* role) {
  const std::string url = k.Request ? k.Request->URL : std::string();
  toolkit::List rights;
  if (!role) return toolkit::Value(rights);
  for (const auto& entry : role->Menu) {
    if (entry.Url != url) continue;
    rights.push_back(toolkit::Value(toolkit::M{{"view", entry.View},
                                               {"create", entry.Create},
                                               {"approve", entry.Approve},
                                               {"delete", entry.Delete},
                                               {"process", entry.Process},
                                               {"edit", entry.Edit}}));
  }
  return toolkit::Value(rights);
}

}  // namespace appshared
