// The dashboard's landing page.
#include "apps/web-cb/controllers/base/page_frame.h"
#include "apps/web-cb/controllers/dashboard/dashboard_controller.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

namespace {

const PageFrame kDashboardPage{
    "Dashboard",
    "Open Scorecard & Initiatives Page",
    {{"Access", "DASHBOARD"},
     {"Scorecard", "SCORECARD"},
     {"Initiative", "INITIATIVE"},
     {"SharedAgenda", "SHAREDAGENDA"},
     {"METRICCOUNTRYANALYSIS", "METRICCOUNTRYANALYSIS"}},
    "",
    {"dashboard/scorecard_initiative.html", "dashboard/scorecard_analysis.html",
     "dashboard/scorecard_countryanalysis.html", "dashboard/scorecard_fullyearranking.html",
     "dashboard/scorecard_fullyearprojection.html", "dashboard/scorecard_metriccountryranking.html",
     "dashboard/scorecard_detail.html", "dashboard/scorecard_detail_form.html", "dashboard/sharedagenda.html",
     "dashboard/search.html", "dashboard/chart.html", "dashboard/initiativeTab.html", "dashboard/scorecard.html",
     "dashboard/scorecard_bm.html", "dashboard/task.html", "dashboard/modalclone.html"}};

}  // namespace

toolkit::Value DashboardController::Default(wefta::WebContext& k) { return RenderPage(*Base, k, kDashboardPage); }

}  // namespace webcb::controllers
