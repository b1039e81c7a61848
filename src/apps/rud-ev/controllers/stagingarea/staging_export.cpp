// The workbook export of the metric validation: for each selected metric its grid rows as the page shows
// them ("GLOBAL", the countries, the major regions' totals), the months of the request, the year to date
// and the full year, laid out by the shared validation workbook (apps/shared/staging_workbook.h) and
// saved into the download folder under a name no other export holds.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/stagingarea/staging_area_controller.h"
#include "apps/rud-ev/controllers/stagingarea/staging_records.h"
#include "apps/shared/period_range.h"
#include "apps/shared/report_names.h"
#include "apps/shared/staging_workbook.h"
#include "apps/shared/store_reads.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"
#include "xlsx/workbook.h"

namespace rudev::controllers {

namespace {

using toolkit::M;
using toolkit::Value;

constexpr const char* kExportName = "stagingarea.xlsx";
// The grid row's list of the period keys no staged row fills (getBusinessMetricsDataTempPartial).
constexpr const char* kExportUnstaged = "Unstaged";

// Whether the text is empty or a year and month: four digits of a year from 1 and two of a month 01 to 12.
bool ExportYearMonth(const std::string& s) {
  if (s.empty()) return true;
  if (s.size() != 6 || s.find_first_not_of("0123456789") != std::string::npos) return false;
  const int year = std::stoi(s.substr(0, 4)), month = std::stoi(s.substr(4, 2));
  return year >= 1 && month >= 1 && month <= 12;
}

// The grid key of period `p` of the year ("201703").
std::string ExportPeriodKey(int year, int p) {
  std::string two = std::to_string(p);
  if (two.size() < 2) two = "0" + two;
  return std::to_string(year) + two;
}

}  // namespace

toolkit::Value StagingAreaController::ExportXLS(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "RBMETRICVALIDATION", Right::Read);
    if (!gate) return gate.Answer;
    StagingExportParam req;
    if (auto derr = k.GetPayload(&req))
      return Value(Base->ErrorResultInfo("The export request could not be read: " + derr.Text()));
    for (const auto& [name, text] : {std::pair<const char*, const std::string&>{"From", req.From}, {"To", req.To}})
      if (!ExportYearMonth(text))
        return Value(Base->ErrorResultInfo(std::string(name) + " \"" + text +
                                           "\" is not a year and month (yyyymm, for example 201703)"));
    const appshared::PeriodRange range =
        appshared::RangeOf(req.To, req.From, toolkit::Time::Now().Local().Year());
    if (range.Empty()) return Value(Base->ErrorResultInfo("From " + req.From + " lies after To " + req.To));
    if (Base->DownloadPath.empty()) return Value(Base->ErrorResultInfo("The download folder is not configured"));

    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr || !conn) {
      Base->WriteLog(Value("Metric validation export, the connection: " + (cerr ? cerr.Text() : std::string("none"))));
      return Value(Base->ErrorResultInfo("The staged values cannot be reached just now; try again"));
    }
    appshared::ConnectionCloser closer(conn);
    std::vector<BusinessDriverL1Model> drivers;
    std::vector<RegionModel> countries;
    if (std::string fault = ReadValidationMasters(conn, req.Region, req.Country, "export", &drivers, &countries);
        !fault.empty())
      return Value(Base->ErrorResultInfo(fault));

    const bool wholeBank = req.Region.empty() && req.Country.empty();
    std::vector<M> metrics;
    for (const BusinessDriverL1Model& driver : drivers)
      for (const BusinessMetric& m : driver.BusinessMetric) {
        if (!ValidationMetricChosen(m, req.BMID, req.Search)) continue;
        toolkit::List rows = StagedGridRows(conn, m.Id, range.Year, req.FX, req.SelectedScenario, countries,
                                            wholeBank, !req.Country.empty());
        // The year to date and the full year are the periods 17 and 18 (empty, as the months, where
        // nothing was staged); the baseline and the target have no staged source and show "N/A".
        for (Value& r : rows) {
          M row = r.AsM();
          const std::string ytd = ExportPeriodKey(range.Year, 17), fy = ExportPeriodKey(range.Year, 18);
          row.Set("YTDActual", row.Get(ytd));
          row.Set("FullYearForecast", row.Get(fy));
          toolkit::List unstaged = row.Get(kExportUnstaged).Items();
          const size_t periods = unstaged.size();
          for (size_t i = 0; i < periods; ++i) {
            const std::string key = unstaged[i].Str();
            if (key == ytd) unstaged.push_back(Value("YTDActual"));
            if (key == fy) unstaged.push_back(Value("FullYearForecast"));
          }
          row.Set(kExportUnstaged, Value(std::move(unstaged)));
        }
        metrics.push_back(M{{"BMId", Value(m.Id)},
                            {"DataPoint", Value(m.DataPoint)},
                            {"Description", Value(m.Description)},
                            {"DataList", Value(std::move(rows))}});
      }

    appshared::StagingWorkbookPlan plan;
    for (int month = range.First; month <= range.Last; ++month)
      plan.Months.push_back({appshared::PeriodTitle(range.Year, month), ExportPeriodKey(range.Year, month)});
    plan.Strict = false;
    plan.DefaultFont = "calibri";
    plan.DefaultFontSize = 12;
    plan.UnstagedKey = kExportUnstaged;
    xlsx::Workbook book;
    if (auto err = appshared::WriteStagingWorkbook(book, metrics, plan))
      return Value(Base->ErrorResultInfo("The workbook could not be made: " + err.Text()));
    auto [written, werr] =
        appshared::SaveReportExclusive(book, Base->DownloadPath, kExportName, Base->GetCurrentUsername(k));
    if (werr) {
      Base->WriteLog(Value("Metric validation export, the file: " + werr.Text()));
      return Value(Base->ErrorResultInfo("The workbook could not be saved: " + werr.Text()));
    }
    return Value(Base->SetResultInfo(false, "ok", Value(written)));
  });
}

}  // namespace rudev::controllers
