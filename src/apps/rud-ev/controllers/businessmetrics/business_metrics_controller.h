// BusinessMetricsController: the routes under /rud-ev/businessmetrics/, the business metrics of the
// scorecard categories.
//   GetData  one row per metric entry of every category of "BusinessDriverL1": the whole category record
//            with "businessmetric" holding that one entry, in the store's order; a ResultInfo. Reads
//            only, for every signed-in user.
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include "apps/rud-ev/controllers/base/app_controller.h"
#include "apps/shared/metric_lists.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace rudev::controllers {

// The rows of a list of the metrics of "BusinessDriverL1" over a connection of the route's own: the
// gate, JSON output, the pipeline, a ResultInfo.
toolkit::Value BusinessMetricListAnswer(const BaseController& base, wefta::WebContext& k, appshared::MetricList list);

class BusinessMetricsController : public AppController {
 public:
  using AppController::AppController;

  toolkit::Value GetData(wefta::WebContext& k);

  WEFTA_CONTROLLER(BusinessMetricsController, AppController, (GetData))
};

}  // namespace rudev::controllers
