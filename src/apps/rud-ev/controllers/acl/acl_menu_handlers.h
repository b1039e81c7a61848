// The second layer of rud-ev's AclController: the menu management, rud-ev's menu items of the access
// control ("acl_access", ids beginning with "RB" in any letter case) listed, described, read, saved and
// removed through the first access-control version's item.
//
// Every route passes the session gate and then the rights gate of "RBCONF": Read to list, describe and
// read, Create for a save in mode "create" and Update for any other mode, Delete to remove; a refusal is
// "Access denied" and reads and writes nothing. A save or removal that the rights allow writes its
// audit entry ("Menu Management") before the body is judged, so one that then fails is audited too.
// Saves and removals touch only rud-ev's items: an edit or removal of another item, a "create" of another
// application's id (or of none) or over an existing other item, is refused with "Access denied". A save keeps the stored keys the item does not
// declare and the stored Icon and groups (appshared::CopyMenuEdits); an item naming no application is
// stored naming rud-ev, as the top menu asks (appshared::StoreMenuItem).
//
// Threads: nothing is locked; two saves of one item both write it, the later one wins.
#pragma once

#include "apps/rud-ev/controllers/acl/acl_page_handlers.h"

namespace rudev::controllers {

// Whether the id is one of rud-ev's menu items: it begins with "RB", letter case aside
// (appshared::OwnMenuID).
bool IsRetailMenuID(const std::string& id);

class AclMenuHandlers : public AclPageHandlers {
 public:
  using AclPageHandlers::AclPageHandlers;

  // rud-ev's items as stored ("_id", "id" and lower-case keys), by ascending "index".
  toolkit::Value GetMenuList(wefta::WebContext& k);
  // {"MenuData": a blank item under its JSON keys}.
  toolkit::Value GetMenuManagementReferences(wefta::WebContext& k);
  // {"Id"}: the item of that stored "id" under its JSON keys.
  toolkit::Value GetMenu(wefta::WebContext& k);
  // {"Mode", "Data"}: "create" starts a new item of rud-ev's id (one over an existing id keeps its Icon and
  // groups), any other mode changes the item of the stored "id".
  toolkit::Value SaveMenu(wefta::WebContext& k);
  // {"Id"}: removes the item of that stored "_id" and answers it under its JSON keys; JSON null when
  // there is none. Its children and the grants on its id stay.
  toolkit::Value RemoveMenu(wefta::WebContext& k);

  WEFTA_CONTROLLER(AclMenuHandlers, AclPageHandlers,
                   (GetMenuList)(GetMenuManagementReferences)(GetMenu)(SaveMenu)(RemoveMenu))
};

}  // namespace rudev::controllers
