// The metric upload page and the upload history.
#include <string>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/metricupload/metric_upload_controller.h"
#include "apps/shared/metric_upload.h"
#include "apps/shared/store_reads.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

toolkit::Value MetricUploadController::Default(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    Base->PageAction(k, "Metric Upload", "Open Metric Upload Page");
    toolkit::M view;
    for (const auto& [access, name] : std::vector<std::pair<const char*, const char*>>{
             {"RBMETRICUPLOAD", "MetricUpload"}, {"RBINITIATIVE", "Initiative"}, {"RBSCORECARD", "Scorecard"}}) {
      toolkit::M rights = Base->GetAccess(k, access);
      view.Set(name, rights.IsNil() ? toolkit::Value() : toolkit::Value(rights));
    }
    k.Config.LayoutTemplate = "_layout.html";
    k.Config.IncludeFiles = {"metric-upload.html", "clarity-upload.html", "initiativemaster/staticpage.html"};
    k.Config.OutputType = wefta::OutputTemplate;
    return toolkit::Value(view);
  });
}

toolkit::Value MetricUploadController::GetData(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    const dalven::ConnectionPtr conn = Base->Ctx ? Base->Ctx->Connection : nullptr;
    if (!conn) return toolkit::Value(Base->ErrorResultInfo("No connection"));
    const std::string user = Base->GetCurrentUsername(k);
    auto [rows, err] = appshared::FetchAll(
        conn->NewQuery()->From("BusinessDriverL1")->Command("pipe", toolkit::Value(appshared::UploadHistoryStages(user))));
    if (err) {
      Base->WriteLog(toolkit::Value("Metric upload history: " + err.Text()));
      return toolkit::Value(Base->ErrorResultInfo("The upload history could not be read"));
    }
    toolkit::List out;
    out.reserve(rows.size());
    for (auto& r : rows) out.push_back(toolkit::Value(std::move(r)));
    return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value(std::move(out))));
  });
}

}  // namespace rudev::controllers
