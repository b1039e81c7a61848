// AclSysAdminController: the routes under /web-cb/aclsysadmin/ (the system-administration endpoints). Until its handlers come it serves only the
// routes every controller answers.
#pragma once

#include "apps/web-cb/controllers/base/app_controller.h"

namespace webcb::controllers {

class AclSysAdminController : public AppController {
 public:
  using AppController::AppController;
  WEBCB_CONTROLLER_WITHOUT_OWN_HANDLERS(AclSysAdminController)
};

}  // namespace webcb::controllers
