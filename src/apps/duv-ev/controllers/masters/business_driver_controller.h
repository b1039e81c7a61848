// BusinessDriverController: the routes under /duv-ev/businessdriver/: the business drivers of a
// scorecard year ("SummaryBusinessDriver" of the year), read only.
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include "apps/duv-ev/controllers/base/app_controller.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace duvev::controllers {

class BusinessDriverController : public AppController {
 public:
  using AppController::AppController;

  // {Key, SCYear}: every business driver of the year, missing fields as zero values.
  toolkit::Value GetData(wefta::WebContext& k);

  WEFTA_CONTROLLER(BusinessDriverController, AppController, (GetData))
};

}  // namespace duvev::controllers
