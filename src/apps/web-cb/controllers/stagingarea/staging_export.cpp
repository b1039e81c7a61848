// The metric-validation workbook (ExportXLS): the grid lines the validation page holds, laid out by the
// shared validation workbook (apps/shared/staging_workbook.h) over the months of the request and saved
// into the download folder under a name of its own.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "apps/shared/avoid_panic.h"
#include "apps/shared/period_range.h"
#include "apps/shared/report_names.h"
#include "apps/shared/staging_workbook.h"
#include "apps/web-cb/controllers/stagingarea/staging_area_controller.h"
#include "toolkit/convert.h"
#include "toolkit/m.h"
#include "toolkit/print.h"
#include "toolkit/record.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"
#include "xlsx/workbook.h"

namespace webcb::controllers {

namespace {

using toolkit::Value;

// The page also posts Year, BMID, Country, Region and Search; they do not change the workbook.
struct StagingExportRequest {
  std::string From;
  std::string To;
  std::vector<toolkit::M> BMList;
  std::string OptionValue;
  toolkit::Value SCYear;
};
PXQ_RECORD(controllers, StagingExportRequest, (From)(To)(BMList)(OptionValue)(SCYear))

std::mutex& ClockLock() {
  static std::mutex m;
  return m;
}
std::function<toolkit::Time()>& ClockFunction() {
  static std::function<toolkit::Time()> f;
  return f;
}
toolkit::Time ExportNow() {
  std::function<toolkit::Time()> f;
  {
    std::lock_guard<std::mutex> lock(ClockLock());
    f = ClockFunction();
  }
  return f ? f() : toolkit::Time::Now();
}

// The scorecard year the page posted: a whole number, or digits as text; 0 for anything else.
int64_t PostedYear(const Value& v) {
  if (v.IsNumber()) {
    const double d = toolkit::ToFloat64(v);
    return d >= 1 && d <= 9999 && d == double(int64_t(d)) ? int64_t(d) : 0;
  }
  if (!v.IsString()) return 0;
  const std::string s = v.Str();
  if (s.empty() || s.size() > 4 || s.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::stoll(s);
}

}  // namespace

void StagingAreaController::SetExportClock(std::function<toolkit::Time()> clock) {
  std::lock_guard<std::mutex> lock(ClockLock());
  ClockFunction() = std::move(clock);
}

toolkit::Value StagingAreaController::ExportXLS(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    Base->Action(k, "Metric Validation", "Save Metric Validation to Excel", "", "", "", "", "");
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "STAGINGAREA", Right::Read);
    if (!gate) return gate.Answer;
    StagingExportRequest req;
    if (auto err = k.GetPayload(&req)) {
      toolkit::Println("## ExportXLS: ", err.Text());
      return Value(Base->ErrorResultInfo(err.Text()));
    }
    const toolkit::Time now = ExportNow();
    // Without a range the months are those of the scorecard year the page works in, and of the current
    // year only when the page sends none.
    const int64_t year = PostedYear(req.SCYear);
    const appshared::PeriodRange range = appshared::RangeOf(req.To, req.From, year > 0 ? year : now.Local().Year());
    appshared::StagingWorkbookPlan plan;
    for (int m = range.First; m <= range.Last; ++m)
      plan.Months.push_back({appshared::PeriodTitle(range.Year, m), appshared::PeriodKey(range.Year, m)});
    plan.Option = req.OptionValue;
    plan.Strict = false;
    plan.BudgetAfterValueText = true;
    plan.DefaultFont = "Verdana";
    plan.DefaultFontSize = 12;
    xlsx::Workbook book;
    if (auto err = appshared::WriteStagingWorkbook(book, req.BMList, plan))
      return Value(Base->ErrorResultInfo(err.Text()));
    if (Base->DownloadPath.empty()) return Value(Base->ErrorResultInfo("The download folder is not configured"));
    auto [written, werr] = appshared::SaveReportExclusive(book, Base->DownloadPath, appshared::StagingExportName(now),
                                                          Base->GetCurrentUsername(k));
    if (werr) {
      toolkit::Println("## ExportXLS: ", werr.Text());
      return Value(Base->ErrorResultInfo(werr.Text()));
    }
    return Value(Base->SetResultInfo(false, "ok", Value(written)));
  });
}

}  // namespace webcb::controllers
