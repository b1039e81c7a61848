// AclController: the routes under /web-cb/acl/ (the configuration page, the cipher tool, the client logs, menus, roles, users and access reports). Until its handlers come it serves only the
// routes every controller answers.
#pragma once

#include "apps/web-cb/controllers/base/app_controller.h"

namespace webcb::controllers {

class AclController : public AppController {
 public:
  using AppController::AppController;
  WEBCB_CONTROLLER_WITHOUT_OWN_HANDLERS(AclController)
};

}  // namespace webcb::controllers
