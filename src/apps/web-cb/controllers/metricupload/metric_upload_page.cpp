// The metric upload page and the upload history.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "apps/shared/avoid_panic.h"
#include "apps/shared/metric_upload.h"
#include "apps/shared/store_reads.h"
#include "apps/web-cb/controllers/metricupload/metric_upload_controller.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

toolkit::Value MetricUploadController::Default(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    // Recorded after the guard, so a request that LoadBase turns away leaves no "Open Metric
    // Upload Page" entry.
    Base->PageAction(k, "Metric Upload", "Open Metric Upload Page");
    toolkit::M view;
    for (const auto& [access, name] : std::vector<std::pair<const char*, const char*>>{
             {"METRICUPLOAD", "MetricUpload"}, {"INITIATIVE", "Initiative"}, {"SCORECARD", "Scorecard"}}) {
      toolkit::M rights = Base->GetAccess(k, access);
      // Nil rights are stored as a null value under the same name, so the view finds all three
      // keys whatever the user holds.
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

namespace {

// The optional body of the history: the scorecard year whose uploads are listed besides the master's.
struct HistoryRequest {
  toolkit::Value SCYear;  // a number or its text; missing: the master only
};
PXQ_RECORD(controllers, HistoryRequest, (SCYear))

int64_t HistoryYear(const toolkit::Value& v) {
  // Zero stands for "no year". The number 2024 is taken as it is, the text "2024" goes through
  // UploadWholeNumber, and the text "20245" gives 0 because it is longer than four characters. A
  // missing value is neither number nor text and gives 0 too.
  if (v.IsNumber()) return v.Int();
  if (v.IsString() && v.Str().size() <= 4) return appshared::UploadWholeNumber(v.Str());
  return 0;
}

}  // namespace

toolkit::Value MetricUploadController::GetData(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    const std::string user = Base->GetCurrentUsername(k);
    const dalven::ConnectionPtr conn = Base->Ctx ? Base->Ctx->Connection : nullptr;
    if (!conn) return toolkit::Value(Base->ErrorResultInfo("No connection"));
    HistoryRequest req;
    // GetPayload returns an error, so a true result means decoding failed. The request is then
    // reset, because a partly decoded body could leave a year behind. The failure is not reported,
    // since the body is optional.
    if (k.GetPayload(&req)) req = HistoryRequest{};  // no body, or not one: the master only
    const int64_t year = HistoryYear(req.SCYear);
    // The master's entries, and those of the year's copy, where the upload records them.
    std::vector<std::string> tables{"BusinessDriverL1"};
    // Zero and negative years add no table, which leaves the history of the master alone.
    if (year > 0) tables.push_back(Base->SCTableName(year, "BusinessDriverL1"));
    std::vector<toolkit::M> rows;
    for (const auto& table : tables) {
      auto [some, err] = appshared::FetchAll(
          conn->NewQuery()->From(table)->Command("pipe", toolkit::Value(appshared::UploadHistoryStages(user))));
      // One failed table fails the whole answer, even if the master's rows were already read, so a
      // partial history is not shown as complete. The store's text goes to the log and the caller
      // gets a fixed sentence.
      if (err) {
        Base->WriteLog(toolkit::Value("Metric upload history: " + err.Text()));
        return toolkit::Value(Base->ErrorResultInfo("The upload history could not be read"));
      }
      for (auto& r : some) rows.push_back(std::move(r));
    }
    // With a single table the order of the read stands; only two joined lists need merging by
    // date.
    if (tables.size() > 1)
      std::stable_sort(rows.begin(), rows.end(), [](const toolkit::M& a, const toolkit::M& b) {
        // The arguments are swapped to sort descending: of uploads dated 3 and 5 March, the one of
        // 5 March comes first. The sort is stable, so on equal dates the master's entry stays
        // ahead of the year copy's.
        return b.Get("UploadedDate").AsTime().Before(a.Get("UploadedDate").AsTime());
      });
    toolkit::List out;
    out.reserve(rows.size());
    for (auto& r : rows) out.push_back(toolkit::Value(r));
    return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value(out)));
  });
}

}  // namespace webcb::controllers
