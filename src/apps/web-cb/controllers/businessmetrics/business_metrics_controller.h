// BusinessMetricsController: the routes under /web-cb/businessmetrics/: flat lists of the key metrics
// that the scorecard categories hold, one row per metric entry of a category, in the store's order
// (appshared::MetricListPipeline), read only; each answers a ResultInfo.
//   GetData            the unscoped "BusinessDriverL1": whole category records with one assigned entry
//                      (an entry whose "bdid" is "" is left out)
//   GetAllData         the unscoped "BusinessDriverL1": "_id" and nine keys of each entry
//   GetUnassignedData  {SCYear}: the year's categories with one entry each, every entry; [] without
//                      reading for a year not above 0
//   GetDataByYear      {SCYear}: the year's categories, "_id" and ten keys of each entry
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include "apps/web-cb/controllers/base/app_controller.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace webcb::controllers {

class BusinessMetricsController : public AppController {
 public:
  using AppController::AppController;

  toolkit::Value GetData(wefta::WebContext& k);
  toolkit::Value GetAllData(wefta::WebContext& k);
  toolkit::Value GetUnassignedData(wefta::WebContext& k);
  toolkit::Value GetDataByYear(wefta::WebContext& k);

  WEFTA_CONTROLLER(BusinessMetricsController, AppController, (GetData)(GetAllData)(GetUnassignedData)(GetDataByYear))
};

}  // namespace webcb::controllers
