// The metric upload page and the upload history.
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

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

struct UploadHistoryRequest {
  std::string Key;
  int64_t SCYear = 0;
};
PXQ_RECORD(controllers, UploadHistoryRequest, (Key)(SCYear))

}  // namespace

toolkit::Value MetricUploadController::Default(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    Base->PageAction(k, "Metric Upload", "Open Metric Upload Page");
    toolkit::M view;
    view.Set("MetricPage", true);  // the layout leaves out the initiative summary
    for (const auto& [access, name] : std::vector<std::pair<const char*, const char*>>{
             {"METRICUPLOAD", "MetricUpload"}, {"INITIATIVE", "Initiative"}, {"SCORECARD", "Scorecard"}}) {
      toolkit::M rights = Base->GetAccess(k, access);
      view.Set(name, rights.IsNil() ? Value() : Value(rights));
    }
    k.Config.LayoutTemplate = "_layout-v2.html";
    k.Config.IncludeFiles = {"shared/sidebar.html",      "shared/initiative_summary.html", "shared/initiative_chart.html",
                             "shared/metric_upload.html", "dashboard/initiative.html",      "acl/user_management.html",
                             "acl/role_management.html",  "acl/menu_management.html",       "acl/user_loginactivity.html",
                             "acl/user_audittrail.html"};
    k.Config.OutputType = wefta::OutputTemplate;
    return Value(view);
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
    if (!user.IsAbsent() && !user.IsNil() && !user.IsString()) throw std::runtime_error("username is not a text");
    const std::string name = user.IsString() ? user.Str() : std::string();
    auto [conn, cerr] = Base->PrepareConnection();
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
