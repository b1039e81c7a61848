// MasterCountryController: the routes under /web-cb/mastercountry/ (the country master). Until its handlers come it serves only the
// routes every controller answers.
#pragma once

#include "apps/web-cb/controllers/base/app_controller.h"

namespace webcb::controllers {

class MasterCountryController : public AppController {
 public:
  using AppController::AppController;
  WEBCB_CONTROLLER_WITHOUT_OWN_HANDLERS(MasterCountryController)
};

}  // namespace webcb::controllers
