// TestController: the routes under /web-cb/test/ (the test scorecard data generator).
//
// GetData turns the actual values flagged exactly "C1" of the key metrics of the unscoped category
// master "BusinessDriverL1" into new global rows of "BusinessMetricsData" and answers the rows written.
// It writes live scorecard data (every call adds the rows again), so it answers only when the setting
// testDataGenerator of the application's configuration is true, and then needs the SCORECARD update
// right.
#pragma once

#include "apps/web-cb/controllers/base/app_controller.h"
#include "toolkit/value.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

class TestController : public AppController {
 public:
  using AppController::AppController;

  // No payload: the rows written, in the order written.
  toolkit::Value GetData(wefta::WebContext& k);

  WEFTA_CONTROLLER(TestController, AppController, (GetData))
};

}  // namespace webcb::controllers
