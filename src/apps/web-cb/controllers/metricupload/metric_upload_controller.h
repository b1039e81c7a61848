// MetricUploadController: the routes under /web-cb/metricupload/: the metric upload page and the history
// of the signed-in user's workbook uploads. The templates, the checks, the upload and the staging of its
// rows are routes of ScorecardController.
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include "apps/web-cb/controllers/base/app_controller.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace webcb::controllers {

class MetricUploadController : public AppController {
 public:
  using AppController::AppController;

  // The page in "_layout-v2.html" (audit "Metric Upload", "Open Metric Upload Page"); view data: the
  // user's rights on "METRICUPLOAD" ("MetricUpload"), "INITIATIVE" ("Initiative") and "SCORECARD"
  // ("Scorecard"). The view shows the upload to the upload right of "METRICUPLOAD".
  toolkit::Value Default(wefta::WebContext& k);
  // The signed-in user's uploads recorded on the key metrics of the category master "BusinessDriverL1"
  // and, when the optional body names "SCYear", of that year's copy (where the upload records them),
  // newest first.
  toolkit::Value GetData(wefta::WebContext& k);

  WEFTA_CONTROLLER(MetricUploadController, AppController, (Default)(GetData))
};

}  // namespace webcb::controllers
