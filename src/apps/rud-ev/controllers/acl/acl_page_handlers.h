// The first layer of rud-ev's AclController: the configuration page, the administration console of
// rud-ev. The page names its sections (notifications, users, roles, menus, login activity, audit trail,
// application usage) as include files and hands them the user's rights on thirteen retail access ids and
// the login's internal applications; each section shows only what its rights record allows, the data
// routes check the rights again.
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include "apps/rud-ev/controllers/base/app_controller.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace rudev::controllers {

class AclPageHandlers : public AppController {
 public:
  using AppController::AppController;

  // The page in "_layout-dedicated.html" (audit "Configuration", "Open Configuration Page"); view data:
  // the rights records "RBMetricValidation" ... "RBUserManagement2" (nil where a read fails),
  // "InternalApp", "InternalAppList" and "PageTitle". A session value of another type than the portal's
  // login writes is reported by the failure guard and answers an empty page.
  toolkit::Value Default(wefta::WebContext& k);

  WEFTA_CONTROLLER(AclPageHandlers, AppController, (Default))
};

}  // namespace rudev::controllers
