// AclController: the routes under /duv-ev/acl/ (access administration and access activity reports).
#pragma once

#include "apps/duv-ev/controllers/app_controller.h"

namespace duvev::controllers {

class AclController : public AppController {
 public:
  using AppController::AppController;
  DUVEV_CONTROLLER_WITHOUT_OWN_HANDLERS(AclController)
};

}  // namespace duvev::controllers
