// The menu administration of the business applications over the access control's menu items
// ("acl_access"), one rule whichever application saves:
//   - which items are the application's (MenuItemOf): rud-ev's by their id ("RB…", any case), the others'
//     by naming the application among their applications (account_admin.h);
//   - what a save starts from (MenuItemToSave): a change the stored item of the id, a create over an id
//     an item already has that item (so that what the route never sets stays and the item stays in its
//     menus), a new item a blank one that names the saving application when its record keeps
//     applications; another application's item, or an id of another application's, is refused whole;
//   - what a save copies from the form onto the item (CopyMenuEdits): icon, groups and applications are
//     never copied; the item keeps its own;
//   - how the item is stored (StoreMenuItem): through the version's save, and, for the first version's
//     record, which keeps no applications, the saving application named on a stored item that names none,
//     since the top menu lists only the items naming the application.
// One rule for both versions of the access control's item (acl::v1::Access, acl::v2::Access): the caller
// includes its version's records and passes the read of a stored item.
// Header only but for NameMenuItemApplication (the applications link the access control themselves);
// stateless.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "apps/shared/account_admin.h"
#include "apps/shared/role_application.h"
#include "dalven/connection.h"
#include "toolkit/error.h"

namespace appshared {

template <class AccessT>
inline void CopyMenuEdits(const AccessT& in, AccessT& item) {
  item.ParentId = in.ParentId;
  item.ID = in.ID;
  item.Title = in.Title;
  item.Url = in.Url;
  item.Index = in.Index;
  item.Enable = in.Enable;
  item.Category = in.Category;
  item.SpecialAccess1 = in.SpecialAccess1;
  item.SpecialAccess2 = in.SpecialAccess2;
  item.SpecialAccess3 = in.SpecialAccess3;
  item.SpecialAccess4 = in.SpecialAccess4;
}

// The applications an item names; none for the first version's record, which keeps no such list.
template <class AccessT>
inline std::vector<std::string> MenuItemApplications(const AccessT& item) {
  if constexpr (requires { item.Application; })
    return item.Application;
  else
    return {};
}

// Whether the application may change the item: for rud-ev one of its own ids; for the others any item
// that is not another application's (account_admin.h MenuItemOfAnother: an item naming no application
// is nobody's in particular).
template <class AccessT>
inline bool MenuItemMayChange(Application app, const AccessT& item) {
  if (!MenuPrefix(app).empty()) return OwnMenuID(app, item.ID);
  return !MenuItemOfAnother(app, item.ID, MenuItemApplications(item));
}

// What MenuItemToSave found: the item to save is ready, the save is refused (another application's
// item: "Access denied"), or the stored item of a change could not be read (`err`).
enum class MenuSaveStart { Ready, Denied, Failed };

// The item a save of `in` starts from, in *item, before CopyMenuEdits. `read(key, id, &item)` reads the
// first stored item whose key ("id" or "_id") equals the id, its error the data layer's "Not found" when
// there is none. An application that tells its items by their ids refuses another id before it reads.
template <class AccessT, class ReadFn>
inline std::pair<MenuSaveStart, toolkit::Error> MenuItemToSave(Application app, bool create, const AccessT& in,
                                                               ReadFn&& read, AccessT* item) {
  if (!MenuPrefix(app).empty() && !OwnMenuID(app, in.ID)) return {MenuSaveStart::Denied, {}};
  *item = AccessT{};
  if (create) {
    item->ID = in.ID;
    AccessT stored;
    if (!in.ID.empty() && !read("_id", in.ID, &stored)) {
      *item = stored;
    } else if constexpr (requires { item->Application; }) {
      item->Application = {std::string(ApplicationName(app))};
    }
  } else if (toolkit::Error err = read("id", in.ID, item)) {
    return {MenuSaveStart::Failed, err};
  }
  if (!MenuItemMayChange(app, *item)) return {MenuSaveStart::Denied, {}};
  return {MenuSaveStart::Ready, {}};
}

// Names the application on the stored menu item `id` ("acl_access" of the connection) when the item names
// no application (its "application" missing, empty or no list of texts); an item that names applications
// keeps them. No item of that id: nothing is written.
toolkit::Error NameMenuItemApplication(const dalven::ConnectionPtr& conn, Application app, const std::string& id);

// Stores the item through `save` (the version's Save); a first version's item, whose record keeps no
// applications, is then named the application's on `conn` where it names none.
template <class AccessT, class SaveFn>
inline toolkit::Error StoreMenuItem(Application app, AccessT& item, SaveFn&& save, const dalven::ConnectionPtr& conn) {
  if (toolkit::Error err = save(item)) return err;
  if constexpr (!requires { item.Application; }) return NameMenuItemApplication(conn, app, item.ID);
  return {};
}

}  // namespace appshared
