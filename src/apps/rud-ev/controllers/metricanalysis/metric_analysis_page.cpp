// The metric-analysis page: the bubble chart's view with the include files it is rendered with.
#include "apps/rud-ev/controllers/base/page_frame.h"
#include "apps/rud-ev/controllers/metricanalysis/metric_analysis_controller.h"
#include "toolkit/m.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace {

// Renders the metric analysis page from one constant frame. Default hands the frame to
// RenderGuardedPage with the request, and a callback adds the title to the view data. The frame is
// const and the handler keeps no state of its own, so requests served at once can share it. A
// field added here must follow the order in which PageFrame declares its members, as C++ requires
// of designated initializers.
const PageFrame kMetricAnalysisPage{
    .Module = "Metric Analysis",
    .Text = "Open Metric Analysis Page",
    .Access = {{"RBMETRICANALYSIS", "RBMETRICANALYSIS"}},
    .Includes = {"notification.html",
                 "metricanalysis/staticpage.html",
                 "dashboard/search.html",
                 "dashboard/initiativeTab.html",
                 "dashboard/scorecard.html",
                 "dashboard/scorecard_new_partial.html",
                 "dashboard/scorecard_bm.html",
                 "dashboard/summarychart.html",
                 "dashboard/detailbusinessdriver.html",
                 "dashboard/task.html",
                 "dashboard/content.html",
                 "dashboard/initiative.html",
                 "dashboard/supportingEnablers.html",
                 "dashboard/modalinitiative.html",
                 "dashboard/modalclone.html",
                 "dashboard/summarybusinessdriver.html",
                 "dashboard/scorecard_new.html",
                 "dashboard/scorecard_new_bm.html",
                 "metric-upload.html",
                 "clarity-upload.html"},
};

}  // namespace

toolkit::Value MetricAnalysisController::Default(wefta::WebContext& k) {
  // Only the country key is named; members left out of the braces keep their declared defaults.
  return RenderGuardedPage(*Base, k, kMetricAnalysisPage, {.Country = "UserCountry"},
                           [](toolkit::M& data) { data.Set("PageTitle", "Metric Analysis"); });
}

}  // namespace rudev::controllers
