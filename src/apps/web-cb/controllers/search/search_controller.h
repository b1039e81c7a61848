// SearchController: the routes under /web-cb/search/ (no handlers of its own: the routes every controller answers). Until its handlers come it serves only the
// routes every controller answers.
#pragma once

#include "apps/web-cb/controllers/base/app_controller.h"

namespace webcb::controllers {

class SearchController : public AppController {
 public:
  using AppController::AppController;
  WEBCB_CONTROLLER_WITHOUT_OWN_HANDLERS(SearchController)
};

}  // namespace webcb::controllers
