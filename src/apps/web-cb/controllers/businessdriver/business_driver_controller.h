// BusinessDriverController: the routes under /web-cb/businessdriver/ (the business-driver analysis). Until its handlers come it serves only the
// routes every controller answers.
#pragma once

#include "apps/web-cb/controllers/base/app_controller.h"

namespace webcb::controllers {

class BusinessDriverController : public AppController {
 public:
  using AppController::AppController;
  WEBCB_CONTROLLER_WITHOUT_OWN_HANDLERS(BusinessDriverController)
};

}  // namespace webcb::controllers
