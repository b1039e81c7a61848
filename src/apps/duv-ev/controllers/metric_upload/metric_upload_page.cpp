// The metric upload page and the upload history.
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/base/page_frame.h"
#include "apps/duv-ev/controllers/metric_upload/metric_upload_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/shared/metric_upload.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace {

using toolkit::Value;

// Renders the upload page from a fixed frame and lists the current user's uploads of one year. The
// page goes entirely through RenderPage, whereas the history takes the user's name from the
// session, builds aggregation stages for it and runs them on the year's table of the application.
// The name never comes from the payload, so a request cannot choose whose history it reads.
struct UploadHistoryRequest {
  std::string Key;
  // Stays 0 when the payload could not be decoded, and is then passed on as the year like any
  // other.
  int64_t SCYear = 0;
};
PXQ_RECORD(controllers, UploadHistoryRequest, (Key)(SCYear))

}  // namespace

toolkit::Value MetricUploadController::Default(wefta::WebContext& k) {
  // Built on the first request and shared by the later ones. It is constant, so concurrent
  // requests can read it; whatever differs per request belongs in the callback below.
  static const PageFrame kUploadPage{
      "Metric Upload",
      "Open Metric Upload Page",
      {{"MetricUpload", "METRICUPLOAD"}, {"Initiative", "INITIATIVE"}, {"Scorecard", "SCORECARD"}},
      "",
      {"acl/user_management.html", "acl/role_management.html", "acl/menu_management.html",
       "acl/user_loginactivity.html", "acl/user_audittrail.html"},
      "-",
      MissingRights::Nil};
  return RenderPage(*Base, k, kUploadPage, [](toolkit::M& view) {
    view.Set("MetricPage", true);  // the layout leaves out the initiative summary
  });
}

toolkit::Value MetricUploadController::GetData(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    UploadHistoryRequest req;
    (void)k.GetPayload(&req);  // what could not be decoded stays empty: an empty history
    Value user = k.Session("username");
    // A missing or nil name counts as an empty one, but a value of another type stops the request
    // before a connection is opened.
    if (!user.IsAbsent() && !user.IsNil() && !user.IsString()) throw std::runtime_error("username is not a text");
    const std::string name = user.IsString() ? user.Str() : std::string();
    auto [conn, cerr] = Base->PrepareConnection();
    // A missing connection without an error is caught too, because the query below dereferences
    // `conn`.
    if (cerr || !conn) return Value(Base->ErrorResultInfo(cerr ? cerr.Text() : std::string("No connection")));
    ConnectionCloser closer{conn};
    const std::string key = Base->PageKey(k).value_or(req.Key);
    const toolkit::List stages = appshared::UploadHistoryStages(name);
    auto q = conn->NewQuery()->From(Base->SCTableName(req.SCYear, key, "BusinessDriverL1"))->Command("pipe", Value(stages));
    auto [rows, err] = FetchAll(q);
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    toolkit::List out;
    for (auto& r : rows) out.push_back(Value(r));
    return Value(Base->SetResultInfo(false, "", Value(out)));
  });
}

}  // namespace duvev::controllers
