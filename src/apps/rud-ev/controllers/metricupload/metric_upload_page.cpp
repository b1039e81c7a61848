// The metric upload page and the upload history.
#include <string>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/base/page_frame.h"
#include "apps/rud-ev/controllers/metricupload/metric_upload_controller.h"
#include "apps/shared/metric_upload.h"
#include "apps/shared/store_reads.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace {

// Constant and shared by concurrent requests, so anything that belongs to one request goes into
// the view data in Default, not in here.
const PageFrame kMetricUploadPage{
    .Module = "Metric Upload",
    .Text = "Open Metric Upload Page",
    .Access = {{"MetricUpload", "RBMETRICUPLOAD"}, {"Initiative", "RBINITIATIVE"}, {"Scorecard", "RBSCORECARD"}},
    .Layout = "_layout.html",
    .Includes = {"metric-upload.html", "clarity-upload.html", "initiativemaster/staticpage.html"},
    .Missing = appshared::MissingRights::Nil,
};

}  // namespace

toolkit::Value MetricUploadController::Default(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> toolkit::Value {
    return RenderPage(*Base, k, kMetricUploadPage, [](toolkit::M& data) { data.Set("PageTitle", "Metric Upload"); });
  });
}

toolkit::Value MetricUploadController::GetData(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    // A request the guard turns away leaves with the guard's own answer, before the output type is
    // switched to JSON.
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    // Without a context the connection stays null, and the next check turns that into an error
    // answer instead of a null dereference.
    const dalven::ConnectionPtr conn = Base->Ctx ? Base->Ctx->Connection : nullptr;
    if (!conn) return toolkit::Value(Base->ErrorResultInfo("No connection"));
    const std::string user = Base->GetCurrentUsername(k);
    // The user name reaches the query only through these stages; nothing below filters or sorts,
    // so the pipeline alone decides whose uploads appear and in what order.
    auto [rows, err] = appshared::FetchAll(
        conn->NewQuery()->From("BusinessDriverL1")->Command("pipe", toolkit::Value(appshared::UploadHistoryStages(user))));
    // The store's error text goes to the log, while the browser gets a fixed sentence.
    if (err) {
      Base->WriteLog(toolkit::Value("Metric upload history: " + err.Text()));
      return toolkit::Value(Base->ErrorResultInfo("The upload history could not be read"));
    }
    toolkit::List out;
    out.reserve(rows.size());
    // Each row is moved, so `rows` must not be read after this loop; with no uploads the answer is
    // an empty list, not an error.
    for (auto& r : rows) out.push_back(toolkit::Value(std::move(r)));
    return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value(std::move(out))));
  });
}

}  // namespace rudev::controllers
