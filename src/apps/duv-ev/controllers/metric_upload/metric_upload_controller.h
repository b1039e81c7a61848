// MetricUploadController: the routes under /duv-ev/metricupload/: the metric upload page of a hosted
// application and the history of the current user's metric workbook uploads. The templates, the upload
// and the processing of its rows are routes of ScorecardController.
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include "apps/duv-ev/controllers/base/app_controller.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace duvev::controllers {

class MetricUploadController : public AppController {
 public:
  using AppController::AppController;

  // The page in "_layout-v2.html"; view data: the user's rights on "METRICUPLOAD" ("MetricUpload"),
  // "INITIATIVE" ("Initiative") and "SCORECARD" ("Scorecard").
  toolkit::Value Default(wefta::WebContext& k);
  // {Key, SCYear}: the current user's uploads recorded on the key metrics of the year, newest first.
  toolkit::Value GetData(wefta::WebContext& k);

  WEFTA_CONTROLLER(MetricUploadController, AppController, (Default)(GetData))
};

}  // namespace duvev::controllers
