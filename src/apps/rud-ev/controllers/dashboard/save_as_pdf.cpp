// The dashboard saved as a PDF file, and the page's own audit rows. The posted picture and its scaled
// copy pass through the download folder that the configuration names (read on every call) and are
// removed again; the PDF stays there, recorded as its maker's, and is served below
// /rud-ev/static/download/ to its maker and rud-ev's administrators only. The answered link keeps the
// "/rb/static/download/" prefix that the deployment serves.
#include <string>
#include <utility>

#include "apps/rud-ev/controllers/dashboard/dashboard_controller.h"
#include "apps/rud-ev/helper/config.h"
#include "apps/shared/dashboard_pdf.h"
#include "apps/shared/write_body.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace dashboard_action_log {

// The body of saveactionlog: the audit row's module and action.
struct ActionLogParam {
  std::string Module;
  std::string Do;
};
PXQ_RECORD(controllers, ActionLogParam, (Module)(Do))

}  // namespace dashboard_action_log

toolkit::Value DashboardController::SaveAsPdf(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> toolkit::Value {
    appshared::DashboardPdfRoute route;
    route.AccessID = "RBSCORECARDTAB";
    // Without the key the folder is empty and the picture's file cannot be created.
    route.Folder = [] { return std::make_pair(helper::ReadConfig().GetString("downloadPath"), toolkit::Error()); };
    route.ThroughFiles = true;
    route.AuditModule = "Dashboard";
    route.AuditText = "Save Scorecard to PDF";
    route.LinkPrefix = "/rb/static/download/";
    return appshared::SaveAsPdfRoute(*Base, k, route);
  });
}

toolkit::Value DashboardController::SaveActionLog(wefta::WebContext& k) {
  using namespace dashboard_action_log;
  return Base->AvoidPanic([&]() -> toolkit::Value {
    toolkit::Value refusal;
    if (!AdmitDashboardRead(k, &refusal)) return refusal;
    ActionLogParam p;
    if (k.GetPayload(&p)) return toolkit::Value(toolkit::M());
    if (!appshared::WriteBodyFault(k.JsonBody(), {{"Module", appshared::BodyType::Text}, {"Do", appshared::BodyType::Text}})
             .empty())
      return toolkit::Value(toolkit::M());
    Base->Action(k, p.Module, p.Do, "", "", "", "", "");
    return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value("ok")));
  });
}

}  // namespace rudev::controllers
