// AclUserController: the routes under /rud-ev/acluser/, the login through the access control, the
// password reset, the top menu and the user records. Each module's handlers live in a file of their
// own in this folder.
//
//   GetListTopMenu (acl_user_top_menu.cpp): the signed-in user's rud-ev menu as the first version of the
//   access control gives it, with rud-ev's icons, "Back To Home" first for a user of several
//   applications, and the productivity entries either dropped or given a sealed hand-over link into the
//   internal application the portal keeps for the user. The menu's read error is the whole answer.
//
// Threads: one object serves every request at once; it holds only the shared base.
#pragma once

#include "apps/rud-ev/controllers/base/app_controller.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace rudev::controllers {

class AclUserController : public AppController {
 public:
  using AppController::AppController;

  toolkit::Value GetListTopMenu(wefta::WebContext& k);

  WEFTA_CONTROLLER(AclUserController, AppController, (GetListTopMenu))
};

}  // namespace rudev::controllers
