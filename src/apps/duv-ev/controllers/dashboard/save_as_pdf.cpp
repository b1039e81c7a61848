// The dashboard saved as a PDF file: one posted picture on one A2 portrait page in the download folder.
// The pictures stay in memory; the overview's read right is needed.
#include <string>
#include <utility>

#include "apps/duv-ev/controllers/base/avoid_panic.h"
#include "apps/duv-ev/controllers/dashboard/dashboard_controller.h"
#include "apps/shared/dashboard_pdf.h"
#include "toolkit/value.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

toolkit::Value DashboardController::SaveAsPdf(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    appshared::DashboardPdfRoute route;
    route.AccessID = "OVERVIEW";
    route.Folder = [this] { return std::make_pair(Base->DownloadPath, toolkit::Error()); };
    route.ThroughFiles = false;
    route.AuditModule = "Dashboard";
    route.AuditText = "Save Scorecard to PDF";
    route.AuditBlank = "-";
    return appshared::SaveAsPdfRoute(*Base, k, route);
  });
}

}  // namespace duvev::controllers
