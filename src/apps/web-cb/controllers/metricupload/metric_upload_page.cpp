// The metric upload page and the upload history.
#include <string>
#include <utility>
#include <vector>

#include "apps/shared/avoid_panic.h"
#include "apps/shared/metric_upload.h"
#include "apps/shared/store_reads.h"
#include "apps/web-cb/controllers/metricupload/metric_upload_controller.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

toolkit::Value MetricUploadController::Default(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    Base->Action(k, "Metric Upload", "Open Metric Upload Page", "", "", "", "", "");
    toolkit::M view;
    for (const auto& [access, name] : std::vector<std::pair<const char*, const char*>>{
             {"METRICUPLOAD", "MetricUpload"}, {"INITIATIVE", "Initiative"}, {"SCORECARD", "Scorecard"}}) {
      toolkit::M rights = Base->GetAccess(k, access);
      view.Set(name, rights.IsNil() ? toolkit::Value() : toolkit::Value(rights));
    }
    k.Config.LayoutTemplate = "_layout-v2.html";
    k.Config.IncludeFiles = {"shared/sidebar.html",         "shared/initiative_summary.html",
                             "shared/initiative_chart.html", "shared/metric_upload.html",
                             "dashboard/initiative.html",    "acl/user_management.html",
                             "acl/role_management.html",     "acl/menu_management.html",
                             "acl/user_loginactivity.html",  "acl/user_audittrail.html"};
    k.Config.OutputType = wefta::OutputTemplate;
    return toolkit::Value(view);
  });
}

toolkit::Value MetricUploadController::GetData(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    const std::string user = Base->GetCurrentUsername(k);
    const dalven::ConnectionPtr conn = Base->Ctx ? Base->Ctx->Connection : nullptr;
    if (!conn) return toolkit::Value(Base->ErrorResultInfo("No connection"));
    auto [rows, err] = appshared::FetchAll(
        conn->NewQuery()->From("BusinessDriverL1")->Command("pipe", toolkit::Value(appshared::UploadHistoryStages(user))));
    if (err) {
      Base->WriteLog(toolkit::Value("Metric upload history: " + err.Text()));
      return toolkit::Value(Base->ErrorResultInfo("The upload history could not be read"));
    }
    toolkit::List out;
    out.reserve(rows.size());
    for (auto& r : rows) out.push_back(toolkit::Value(r));
    return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value(out)));
  });
}

}  // namespace webcb::controllers
