// The overview page of a hosted application: its shell, the rights it is rendered with.
#include <string>

#include "apps/duv-ev/controllers/base/avoid_panic.h"
#include "apps/duv-ev/controllers/overview/overview_controller.h"
#include "toolkit/m.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

toolkit::Value OverviewController::Default(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputTemplate;
    const auto key = Base->PageKey(k);
    toolkit::M overview = Base->GetAccess(k, "OVERVIEW", key);
    toolkit::M scorecard = Base->GetAccess(k, "SCORECARD", key);
    toolkit::M initiative = Base->GetAccess(k, "INITIATIVE", key);
    k.Config.LayoutTemplate = "_layout-v2.html";
    k.Config.IncludeFiles = {"shared/sidebar.html",
                             "shared/initiative_summary.html",
                             "shared/initiative_chart.html",
                             "shared/metric_upload.html",
                             "dashboard/initiative.html",
                             "dashboard/_initiativepanel.html",
                             "dashboard/_curtainchart.html",
                             "overview/_summary.html",
                             "overview/_analysis.html",
                             "overview/_changedashboard.html",
                             "overview/_dashboardmanagement.html",
                             "overview/_actionitems.html",
                             "overview/_imageupload.html",
                             "overview/_ganttexport.html"};
    auto rights = [](const toolkit::M& m) { return m.IsNil() ? toolkit::Value() : toolkit::Value(m); };
    toolkit::M view;
    view.Set("Overview", rights(overview));
    view.Set("Initiative", rights(initiative));
    view.Set("Scorecard", rights(scorecard));
    view.Set("UserName", toolkit::Value(Base->GetCurrentUsername(k)));  // the author of the panel's comments
    return toolkit::Value(view);
  });
}

}  // namespace duvev::controllers
