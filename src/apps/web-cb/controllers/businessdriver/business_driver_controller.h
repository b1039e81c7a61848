// BusinessDriverController: the routes under /web-cb/businessdriver/: the business drivers of a
// scorecard year (the year's "SummaryBusinessDriver" collection), read only.
//   GetData  {SCYear}: every driver of the year as SummaryBusinessDriverModel records in a ResultInfo.
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include "apps/web-cb/controllers/base/app_controller.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace webcb::controllers {

class BusinessDriverController : public AppController {
 public:
  using AppController::AppController;

  toolkit::Value GetData(wefta::WebContext& k);

  WEFTA_CONTROLLER(BusinessDriverController, AppController, (GetData))
};

}  // namespace webcb::controllers
