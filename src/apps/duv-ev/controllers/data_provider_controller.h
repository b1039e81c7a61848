// DataProviderController: the routes under /duv-ev/dataprovider/ (initiative master grid, owners and reference data).
#pragma once

#include "apps/duv-ev/controllers/app_controller.h"

namespace duvev::controllers {

class DataProviderController : public AppController {
 public:
  using AppController::AppController;
  DUVEV_CONTROLLER_WITHOUT_OWN_HANDLERS(DataProviderController)
};

}  // namespace duvev::controllers
