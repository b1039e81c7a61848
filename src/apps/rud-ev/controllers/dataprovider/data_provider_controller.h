// DataProviderController: the routes under /rud-ev/dataprovider/, the lookup lists the pages' scripts
// read, to accounts that hold a role of rud-ev ("Access denied" otherwise). Seven read-only lists, each the whole of one collection in stored order, without a payload:
//   GetDataBusinessDriverL1, GetDataLifeCycle, GetDataSummaryBusinessDriver  ResultInfo, the stored documents
//   GetDataBusinessDriverL1Flat  ResultInfo, one row per key metric of each category: the metric's stored
//                                keys, "orderindex" = the category's "seq" x 1000 + its own, "parent" =
//                                the category without "businessmetric"
//   GetDataRegion                ResultInfo, the region records
//   GetDataBusinessMetric, GetDataBusinessMetricTemp  {"Data": the published / staged metric values};
//                                a failure in the ResultInfo form
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include "apps/rud-ev/controllers/base/app_controller.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace rudev::controllers {

class DataProviderController : public AppController {
 public:
  using AppController::AppController;

  toolkit::Value GetDataBusinessDriverL1(wefta::WebContext& k);
  toolkit::Value GetDataBusinessDriverL1Flat(wefta::WebContext& k);
  toolkit::Value GetDataRegion(wefta::WebContext& k);
  toolkit::Value GetDataLifeCycle(wefta::WebContext& k);
  toolkit::Value GetDataSummaryBusinessDriver(wefta::WebContext& k);
  toolkit::Value GetDataBusinessMetric(wefta::WebContext& k);
  toolkit::Value GetDataBusinessMetricTemp(wefta::WebContext& k);

  WEFTA_CONTROLLER(DataProviderController, AppController,
                   (GetDataBusinessDriverL1)(GetDataBusinessDriverL1Flat)(GetDataRegion)(GetDataLifeCycle)
                   (GetDataSummaryBusinessDriver)(GetDataBusinessMetric)(GetDataBusinessMetricTemp))
};

}  // namespace rudev::controllers
