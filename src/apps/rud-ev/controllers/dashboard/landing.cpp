// The dashboard's landing route (the first real entry of the session's menu) and the "Scorecard &
// Initiatives" page.
#include <string>
#include <vector>

#include "apps/rud-ev/controllers/base/page_frame.h"
#include "apps/rud-ev/controllers/base/session_menu.h"
#include "apps/rud-ev/controllers/dashboard/dashboard_controller.h"
#include "apps/shared/session_values.h"
#include "toolkit/convert.h"
#include "toolkit/m.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace {

using toolkit::M;
using toolkit::Value;

// The page's include files in the order its layout expects them; the tabs RB2-06..09 fill are among
// them and render nothing until their module fills them.
const PageFrame kDashboardDefaultPage{
    .Module = "Dashboard",
    .Text = "Open Scorecard & Initiatives Page",
    .Access = {{"Scorecard", "RBSCORECARDTAB"},
               {"Initiative", "RBINITIATIVE"},
               {"RBINITIATIVE_ITO", "RBINITIATIVE_ITO"},
               {"RBINITIATIVE_NONITO", "RBINITIATIVE_NONITO"},
               {"ExecutionTracker", "RBEXECUTIONTRACKER"}},
    .Includes = {"notification.html", "dashboard/sharedagenda.html", "dashboard/search.html",
                 "dashboard/initiativeTab.html", "dashboard/scorecard.html", "dashboard/scorecard_bm.html",
                 "dashboard/summarychart.html", "dashboard/detailbusinessdriver.html", "dashboard/task.html",
                 "dashboard/content.html", "dashboard/initiative.html", "dashboard/supportingEnablers.html",
                 "dashboard/modalinitiative.html", "dashboard/modalclone.html",
                 "dashboard/summarybusinessdriver.html", "dashboard/scorecard_new.html",
                 "dashboard/scorecard_new_disabled.html", "dashboard/scorecard_new_partial.html",
                 "dashboard/scorecard_new_bm.html", "dashboard/execution-tracker.html",
                 "dashboard/current_initiative_tab.html", "dashboard/scorecard_new_metric_drivers.html",
                 "metric-upload.html", "clarity-upload.html"},
    .Missing = appshared::MissingRights::Nil};

// An answer without a view: the text as the body.
Value PlainLandingAnswer(wefta::WebContext& k, const std::string& text) {
  k.Config.OutputType = wefta::OutputHTML;
  return Value(text);
}

}  // namespace

toolkit::Value DashboardController::Landing(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    auto guard = Base->LoadPage(k);
    if (!guard) return guard.Answer;
    auto [menu, err] = SessionMenu(*Base, k);
    if (err) return PlainLandingAnswer(k, err.Text());
    // "Back To Home" leads the list for a user of several applications; the page to open follows it.
    const size_t at = appshared::SessionFlag(k, "multipleapplication") ? 1 : 0;
    if (menu.size() <= at) return PlainLandingAnswer(k, "");
    const Value* url = menu[at].Find("url");
    k.Redirect(url ? toolkit::ToString(*url) : std::string("/"), 307);
    k.Config.OutputType = wefta::OutputNone;
    return Value();
  });
}

toolkit::Value DashboardController::Default(wefta::WebContext& k) {
  GuardedPageKeys place;
  place.Country = "UserCountry";
  return RenderGuardedPage(*Base, k, kDashboardDefaultPage, place, [](M& data) {
    data.Set("PageTitle", "Scorecard & Initiatives");
  });
}

}  // namespace rudev::controllers
