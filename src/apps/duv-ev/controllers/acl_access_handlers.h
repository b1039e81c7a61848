// The first layer of AclController: the access page, the menu tree, logout, the page-key tools and the
// menu administration.
#pragma once

#include "apps/duv-ev/controllers/app_controller.h"

namespace duvev::controllers {

class AclAccessHandlers : public AppController {
 public:
  using AppController::AppController;
  DUVEV_CONTROLLER_INHERITING_HANDLERS(AclAccessHandlers, AppController)
};

}  // namespace duvev::controllers
