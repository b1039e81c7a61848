// MenuSettingController: the routes under /rud-ev/menusetting/, the entries of the application's top
// menu ("TopMenu", each with a text id), by the rules shared with web-cb (apps/shared/
// top_menu_settings.h): the settings page, the entries the first legacy role of the session may open
// (GetMenuTop), that role's rights on a link (GetAccessMenu), one or all entries (GetSelectMenu), and
// the create, update and removal of an entry. The lists answer a ResultInfo whose Data is {"Records",
// "Count"}.
//
// Every route runs LoadBase; the reads need the login only. The writes need "RBCONF" with Create
// (SaveMenuTop), Update (UpdateMenuTop) or Delete (DeleteMenuTop); a refusal answers "Access denied" and
// writes nothing. The store refuses an empty id ("No ID"). The legacy roles are the session's "roles"
// that the legacy login stores; without them the lists are empty.
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include "apps/rud-ev/controllers/base/app_controller.h"
#include "toolkit/value.h"

namespace rudev::controllers {

// The access id of the application's configuration pages, whose rights the menu writes need.
inline constexpr const char* kMenuSettingAccess = "RBCONF";

class MenuSettingController : public AppController {
 public:
  using AppController::AppController;

  // The page in the application's layout; data {"PageTitle", "Previlege" (empty), "CanCreate",
  // "CanUpdate", "CanDelete"}.
  toolkit::Value Default(wefta::WebContext& k);
  // {Id} (not used): the enabled entries among the first legacy role's menus with Access.
  toolkit::Value GetMenuTop(wefta::WebContext& k);
  // The first legacy role's rights maps for the menus whose Url is this request's URL, query included.
  toolkit::Value GetAccessMenu(wefta::WebContext& k);
  // {Id}: that entry, or every entry for an empty Id.
  toolkit::Value GetSelectMenu(wefta::WebContext& k);
  // {Id, PageId, Parent, Title, Url, IndexMenu, Enable}: creates or replaces the entry of the Id.
  toolkit::Value SaveMenuTop(wefta::WebContext& k);
  toolkit::Value UpdateMenuTop(wefta::WebContext& k);
  // {Id}: removes the entry; the read's not-found text when there is none.
  toolkit::Value DeleteMenuTop(wefta::WebContext& k);

  WEFTA_CONTROLLER(MenuSettingController, AppController,
                   (Default)(GetMenuTop)(GetAccessMenu)(GetSelectMenu)(SaveMenuTop)(UpdateMenuTop)(DeleteMenuTop))
};

}  // namespace rudev::controllers
