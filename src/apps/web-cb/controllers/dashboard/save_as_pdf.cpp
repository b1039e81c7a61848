// The dashboard saved as a PDF file: the posted picture and its scaled copy pass through the download
// folder that "pxq/conf/app.conf" names (read on every call) and are removed again; the PDF stays there.
#include <string>
#include <utility>

#include "apps/shared/avoid_panic.h"
#include "apps/shared/dashboard_pdf.h"
#include "apps/web-cb/controllers/dashboard/dashboard_controller.h"
#include "apps/web-cb/helper/config.h"
#include "toolkit/value.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

namespace dashboard {

std::pair<std::string, toolkit::Error> resizeImageForPdf(const std::string& path) {
  return appshared::ResizePictureFile(path);
}

}  // namespace dashboard

toolkit::Value DashboardController::SaveAsPdf(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> toolkit::Value {
    appshared::DashboardPdfRoute route;
    route.AccessID = "DASHBOARD";
    // Without the key the folder is empty and the picture's file cannot be created.
    route.Folder = [] { return std::make_pair(helper::ReadConfig().GetString("downloadPath"), toolkit::Error()); };
    route.ThroughFiles = true;
    route.AuditModule = "Dashboard";
    route.AuditText = "Save Scorecard to PDF";
    return appshared::SaveAsPdfRoute(*Base, k, route);
  });
}

}  // namespace webcb::controllers
