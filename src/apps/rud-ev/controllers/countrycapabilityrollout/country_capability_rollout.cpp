// The country capability rollout page.
#include "apps/rud-ev/controllers/countrycapabilityrollout/country_capability_rollout_controller.h"

#include "apps/rud-ev/controllers/base/page_frame.h"
#include <string>
#include <vector>

#include "toolkit/m.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

const std::vector<std::string>& CapabilityRolloutIncludes() {
  // Built once on the first call and handed out by reference for the rest of the run; as a
  // function-local static it is also ready for a frame in another source file that is initialised
  // at program start, whatever the order of initialisation.
  static const std::vector<std::string> kCapabilityRolloutIncludes = {
    "overview/staticpage.html",       "countryanalysis/analysis.html",  "dashboard/search.html",
    "dashboard/initiativeTab.html",   "dashboard/scorecard.html",       "dashboard/scorecard_bm.html",
    "dashboard/summarychart.html",    "dashboard/detailbusinessdriver.html", "dashboard/task.html",
    "dashboard/content.html",         "dashboard/initiative.html",      "dashboard/supportingEnablers.html",
    "dashboard/modalinitiative.html", "dashboard/modalclone.html",      "dashboard/summarybusinessdriver.html",
    "metric-upload.html",             "clarity-upload.html"};
  return kCapabilityRolloutIncludes;
}

toolkit::Value CountryCapabilityRolloutController::Default(wefta::WebContext& k) {
  // No audit row, no grants, no region and no internal applications: the session's country only.
  static const PageFrame frame{.Includes = CapabilityRolloutIncludes()};
  return RenderPage(*Base, k, frame, [&](toolkit::M& data) {
    // Read per request inside the callback, because the frame above is a static shared by every
    // request and must hold nothing that belongs to one session.
    data.Set("UserCountry", Base->GetSessionText(k, "country"));
    data.Set("PageTitle", "Country Capability Rollout");
  });
}

}  // namespace rudev::controllers
