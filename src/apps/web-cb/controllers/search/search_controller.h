// SearchController: the routes under /web-cb/search/. It has no handlers of its own: it answers the
// keyword search every controller answers (AppController's AutoComplete and GetResult).
#pragma once

#include "apps/web-cb/controllers/base/app_controller.h"

namespace webcb::controllers {

class SearchController : public AppController {
 public:
  using AppController::AppController;
  WEBCB_CONTROLLER_WITHOUT_OWN_HANDLERS(SearchController)
};

}  // namespace webcb::controllers
