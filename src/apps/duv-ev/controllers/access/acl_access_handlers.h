// The first layer of AclController: the access page, the menu tree, logout, the page-key tools and the
// menu administration of duv-ev.
//
// Every route installs the failure guard first (a failure answers nothing: JSON null for the data
// routes) and, except Logout, runs the request guard. The page-key tools and the menu administration
// act only for the rights they need: the tools for an administrator ("Root"), the menu administration
// through the rights gate of "CONFIGURATION" (Read to list and read, Create or Update by the save's
// mode, Delete to remove).
//
// Threads: as every controller, one object serves all requests at once and keeps no state.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/base/app_controller.h"
#include "apps/shared/string_lists.h"
#include "toolkit/error.h"
#include "toolkit/value.h"

namespace duvev {
struct ApplicationModel;
}

namespace duvev::controllers {

class AclAccessHandlers : public AppController {
 public:
  using AppController::AppController;

  // ---- access page, menus, logout (acl_access_page.cpp) ----

  // The access page with the user's rights on its eight sections.
  toolkit::Value Default(wefta::WebContext& k);
  // Ends the access-control session and sends the browser to /duv-ev/login/default; when the access
  // control refuses, clears the session all the same and shows {"message": ...}.
  toolkit::Value Logout(wefta::WebContext& k);
  // A Result with the user's menu: the access-control tree for an administrator, else the page list of
  // the application `Key` (a plain id) closed by a logout node.
  toolkit::Value GetMenu(wefta::WebContext& k);
  // The application menu of the body's page key "Key"; [] without one.
  toolkit::Value GetSidebarMenu(wefta::WebContext& k);
  // The access-control menu tree of the session, or the failure's text.
  toolkit::Value GetListTopMenu(wefta::WebContext& k);
  // Page-key tools for administrators: seal a text, open a page key.
  toolkit::Value DoEncrypt(wefta::WebContext& k);
  toolkit::Value DoDecrypt(wefta::WebContext& k);

  // ---- menu administration (acl_access_menus.cpp) ----

  toolkit::Value GetMenuList(wefta::WebContext& k);
  toolkit::Value GetMenuManagementReferences(wefta::WebContext& k);
  toolkit::Value SaveMenu(wefta::WebContext& k);
  toolkit::Value GetMenu2(wefta::WebContext& k);
  toolkit::Value RemoveMenu(wefta::WebContext& k);

  // ---- helpers (no routes) ----

  // Every "ss_application" record of the application database, in stored order. On a failed find the
  // list is empty; on a failed fetch it holds what was read; the error either way.
  std::pair<std::vector<ApplicationModel>, toolkit::Error> getApplicationList();
  // Whether one element equals the text exactly (case counts): the shared test.
  static constexpr auto& stringInSlice = appshared::stringInSlice;

  WEFTA_CONTROLLER(AclAccessHandlers, AppController,
                   (Default)(Logout)(GetMenu)(GetSidebarMenu)(GetListTopMenu)(DoEncrypt)(DoDecrypt)(GetMenuList)(
                       GetMenuManagementReferences)(SaveMenu)(GetMenu2)(RemoveMenu))
};

}  // namespace duvev::controllers
