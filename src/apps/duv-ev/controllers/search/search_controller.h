// SearchController: the routes under /duv-ev/search/ (base controller, search and notifications).
// It has no handlers of its own: the handlers AppController serves answer under it.
#pragma once

#include "apps/duv-ev/controllers/base/app_controller.h"

namespace duvev::controllers {

class SearchController : public AppController {
 public:
  using AppController::AppController;
  DUVEV_CONTROLLER_WITHOUT_OWN_HANDLERS(SearchController)
};

}  // namespace duvev::controllers
