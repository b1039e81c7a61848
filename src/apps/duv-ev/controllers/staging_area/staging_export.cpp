// The workbook export of the metric validation page: the metrics' rows completed by the export's grid
// read, then one workbook of every metric's rows by month, saved in the download folder under a name
// of its own.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/base/report_names.h"
#include "apps/shared/staging_workbook.h"
#include "apps/duv-ev/controllers/staging_area/staging_request.h"
#include "apps/duv-ev/controllers/staging_area/staging_values.h"
#include "apps/duv-ev/controllers/staging_area/staging_area_controller.h"
#include "toolkit/convert.h"
#include "toolkit/m.h"
#include "toolkit/print.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"
#include "xlsx/style.h"
#include "xlsx/workbook.h"

namespace duvev::controllers {

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// The opening both exports share: the request guard, the metric validation read right, the audit row of
// the export and the posted parameters (a payload that does not read is printed under the route's name).
// Empty when the route may go on; the answer to give at once otherwise.
std::optional<Value> StagingExportOpen(BaseController& base, wefta::WebContext& k, const std::string& route,
                                       staging::StagingAreaParam* req) {
  auto guard = base.LoadBase(k);
  if (!guard) return guard.Answer;
  k.Config.OutputType = wefta::OutputJson;
  auto gate = base.RequireRight(k, "METRICVALIDATION", Right::Read);
  if (!gate) return gate.Answer;
  base.Action(k, "Metric Validation", "Save Metric Validation to Excel", "-", "-", "-", "", "");
  if (auto derr = k.GetPayload(req)) {
    toolkit::Println("## " + route + ": ", derr.Text());
    return Value(base.ErrorResultInfo(derr.Text()));
  }
  return std::nullopt;
}

}  // namespace

toolkit::Value StagingAreaController::PreExportExcel(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    staging::StagingAreaParam req;
    if (auto answer = StagingExportOpen(*Base, k, "PreExportExcel", &req)) return *answer;
    const staging::PeriodRange range = staging::RangeOf(req.To, req.From, staging::ExportNow().Local().Year());
    req.Year = range.Year;
    const std::string key = Base->PageKey(k).value_or("");
    List out;
    for (M& entry : req.BMList) {
      const Value* list = entry.Find("DataList");
      if (list && !list->IsNil() && !list->IsList()) throw std::runtime_error("The DataList of a metric is not a list");
      if (!list || list->Items().empty()) {
        const Value* id = entry.Find("BMId");
        if (!id || !staging::IsPostedText(*id)) throw std::runtime_error("The BMId of a metric is not a text");
        entry.Set("DataList", GetDataListExport(k, range.Year, req.To, req.From, id->Str(), req.Country, req.Region,
                                                req.Search, range.Year, key));
      }
      out.push_back(Value(entry));
    }
    return Value(out);
  });
}

toolkit::Value StagingAreaController::ExportXLS(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    staging::StagingAreaParam req;
    if (auto answer = StagingExportOpen(*Base, k, "ExportXLS", &req)) return *answer;
    const toolkit::Time now = staging::ExportNow();
    const staging::PeriodRange range = staging::RangeOf(req.To, req.From, now.Local().Year());
    req.Year = range.Year;

    appshared::StagingWorkbookPlan plan;
    for (int m = range.First; m <= range.Last; ++m)
      plan.Months.push_back({staging::PeriodTitle(range.Year, m), staging::PeriodKey(range.Year, m)});
    plan.Option = req.OptionValue;
    xlsx::Workbook book;
    if (auto err = appshared::WriteStagingWorkbook(book, req.BMList, plan)) return Value(Base->ErrorResultInfo(err.Text()));
    auto [written, werr] =
        SaveReportExclusive(book, Base->DownloadPath, appshared::StagingExportName(now), Base->GetCurrentUsername(k));
    if (werr) {
      toolkit::Println("## ExportXLS: ", werr.Text());
      return Value(Base->ErrorResultInfo(werr.Text()));
    }
    return Value(Base->SetResultInfo(false, "ok", Value(written)));
  });
}

}  // namespace duvev::controllers
