// The third layer of web-cb's AclController: the menu administration, the access control's menu items
// ("acl_access") listed, read, created, changed and removed.
//
// Every route passes the session gate (redirect to the login page) and then the rights gate of
// "APPCONFIG": Read to list and read, Create or Update by the save's mode, Delete to remove. A refused
// request reads and writes nothing. Saves and removals write their audit entry ("Menu Management")
// before the body is read, so requests that then fail are audited too. Another application's item
// (appshared::MenuItemOfAnother: rud-ev's "RB…" ids, an item naming only other applications) is neither
// listed, changed, created over, made nor removed here: "Access denied", nothing written. The save and
// removal are the shared menu administration's (apps/shared/menu_items.h); a new item names web-cb as its
// application.
//
// Threads: nothing is locked; two saves of one item both write the whole record, the later one wins.
#pragma once

#include "apps/web-cb/controllers/acl/acl_log_handlers.h"

namespace webcb::controllers {

class AclMenuHandlers : public AclLogHandlers {
 public:
  using AclLogHandlers::AclLogHandlers;

  // web-cb's items as stored ("_id", "id" and lower-case keys: those whose "application" names web-cb),
  // sorted by "index".
  toolkit::Value GetMenuList(wefta::WebContext& k);
  // {"MenuData": a blank item in the record form}.
  toolkit::Value GetMenuManagementReferences(wefta::WebContext& k);
  // {"Id"}: the item in the record form.
  toolkit::Value GetMenu(wefta::WebContext& k);
  // {"Mode", "Data"}: "create" starts a new item (one of the same id keeps its icon, groups and
  // applications), any other mode changes the stored one.
  toolkit::Value SaveMenu(wefta::WebContext& k);
  // {"Id"}: the removed item in the record form; JSON null when there is none.
  toolkit::Value RemoveMenu(wefta::WebContext& k);

  WEFTA_CONTROLLER(AclMenuHandlers, AclLogHandlers,
                   (GetMenuList)(GetMenuManagementReferences)(GetMenu)(SaveMenu)(RemoveMenu))
};

}  // namespace webcb::controllers
