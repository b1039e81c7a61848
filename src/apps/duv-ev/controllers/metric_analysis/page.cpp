// The metric-analysis page: the bubble chart's view with the include files it is rendered with. The page
// only reads, so it carries no dialog that copies an initiative.
#include <string>

#include "apps/duv-ev/controllers/metric_analysis/metric_analysis_controller.h"
#include "toolkit/m.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

// Prepares the page and leaves the bubbles themselves to the data routes, so no connection is
// opened here. After the guard it sets the template output and the include files on the request's
// configuration, then returns the session's country as the single entry of the view data.
toolkit::Value MetricAnalysisController::Default(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputTemplate;
    k.Config.IncludeFiles = {"metricanalysis/staticpage.html",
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
                             "dashboard/summarybusinessdriver.html",
                             "dashboard/scorecard_new.html",
                             "dashboard/scorecard_new_bm.html",
                             "metric-upload.html"};
    // The session may hold no country, or a value that is not a text. Both cases become an empty
    // text below, so the view finds "UserCountry" set whatever the session holds.
    toolkit::Value country = k.Session("country");
    toolkit::M view;
    view.Set("UserCountry", toolkit::Value(country.IsString() ? country.Str() : std::string()));
    return toolkit::Value(view);
  });
}

}  // namespace duvev::controllers
