// The overview page of a hosted application: its shell, the rights it is rendered with.
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/base/page_frame.h"
#include "apps/duv-ev/controllers/overview/overview_controller.h"
#include "toolkit/m.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

const std::vector<std::string>& OverviewPageIncludes() {
  // A function-local static is built on the first call, so kOverviewPage below can call this while
  // it is itself being initialized, whatever the order between source files. The returned
  // reference stays valid for later callers.
  static const std::vector<std::string> kIncludes = {
      "dashboard/_initiativepanel.html", "dashboard/_curtainchart.html", "overview/_summary.html",
      "overview/_analysis.html",         "overview/_changedashboard.html", "overview/_dashboardmanagement.html",
      "overview/_actionitems.html",      "overview/_imageupload.html",     "overview/_ganttexport.html",
      "overview/_page.html"};
  return kIncludes;
}

namespace {

// Built once before requests are served and shared by them as a constant, so nothing of a single
// request may be kept here.
const PageFrame kOverviewPage{"",
                              "",
                              {{"Overview", "OVERVIEW"}, {"Initiative", "INITIATIVE"}, {"Scorecard", "SCORECARD"}},
                              "",
                              OverviewPageIncludes(),
                              "-",
                              MissingRights::Nil};

}  // namespace

toolkit::Value OverviewController::Default(wefta::WebContext& k) {
  // The user name depends on the session, so the callback adds it to the view data for this
  // request instead of the shared frame holding it.
  return RenderPage(*Base, k, kOverviewPage, [&](toolkit::M& view) {
    view.Set("UserName", toolkit::Value(Base->GetCurrentUsername(k)));  // the author of the panel's comments
  });
}

}  // namespace duvev::controllers
