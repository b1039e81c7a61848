// DataProviderController: the routes under /duv-ev/dataprovider/ (initiative master grid, owners and reference data).
//
// Seven read-only lists, each the whole of one collection of the application in stored order, payload
// {Key}; a body that does not decode answers the failure result with the decoder's text:
//   GetDataBusinessDriverL1, GetDataLifeCycle, GetDataSummaryBusinessDriver  ResultInfo, the stored documents
//   GetDataBusinessDriverL1Flat  ResultInfo, one row per key metric of each driver: the metric's stored keys,
//                                "orderindex" = the driver's "seq" x 1000 + its own, "parent" = the driver
//                                without "businessmetric"
//   GetDataRegion                ResultInfo, the region records
//   GetDataBusinessMetric, GetDataBusinessMetricTemp  {"Data": the published / staged metric values}
#pragma once

#include "apps/duv-ev/controllers/base/app_controller.h"

namespace duvev::controllers {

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

}  // namespace duvev::controllers
