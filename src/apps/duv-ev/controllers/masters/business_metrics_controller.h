// BusinessMetricsController: the routes under /duv-ev/businessmetrics/: the key metrics of a scorecard
// year ("BusinessDriverL1" of the year), one row per metric, read only:
//   GetData            the categories' metrics assigned to a business driver, each row a category record
//                      holding one metric;
//   GetAllData         every metric, nine keys ("MetricType", "DecimalFormat");
//   GetUnassignedData  as GetData for every metric, assigned or not (nothing read for a year of 0 or less);
//   GetDataByYear      every metric, ten keys ("metrictype", "decimalformat", "orderindex");
//   GetDataByYearAndScorecard         as GetDataByYear for the category `ScorecardId`;
//   GetDataByYearAndScorecardAndBMId  the same for the metric `BMId` of it.
// Each takes {Key, SCYear[, ScorecardId][, BMId]} and answers a ResultInfo.
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include "apps/duv-ev/controllers/base/app_controller.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace duvev::controllers {

class BusinessMetricsController : public AppController {
 public:
  using AppController::AppController;

  toolkit::Value GetData(wefta::WebContext& k);
  toolkit::Value GetAllData(wefta::WebContext& k);
  toolkit::Value GetUnassignedData(wefta::WebContext& k);
  toolkit::Value GetDataByYear(wefta::WebContext& k);
  toolkit::Value GetDataByYearAndScorecard(wefta::WebContext& k);
  toolkit::Value GetDataByYearAndScorecardAndBMId(wefta::WebContext& k);

  WEFTA_CONTROLLER(BusinessMetricsController, AppController,
                   (GetData)(GetAllData)(GetUnassignedData)(GetDataByYear)(GetDataByYearAndScorecard)(
                       GetDataByYearAndScorecardAndBMId))
};

}  // namespace duvev::controllers
