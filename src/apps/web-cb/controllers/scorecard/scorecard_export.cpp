// The scorecard workbook (ExportExcelMBR): the grid the scorecard page holds, laid out by the shared
// scorecard workbook (apps/shared/scorecard_workbook.h) and saved into the template folder under a name
// of its own.
#include <string>
#include <vector>

#include "apps/shared/avoid_panic.h"
#include "apps/shared/deserialize.h"
#include "apps/shared/report_names.h"
#include "apps/shared/scorecard_workbook.h"
#include "apps/web-cb/controllers/scorecard/scorecard_controller.h"
#include "toolkit/m.h"
#include "toolkit/print.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"
#include "xlsx/workbook.h"

namespace webcb::controllers {

namespace {

using toolkit::Value;

struct ScorecardExportRequest {
  std::string SCData;
  std::vector<std::string> RegionData;
  std::vector<std::string> CountryData;
};
PXQ_RECORD(controllers, ScorecardExportRequest, (SCData)(RegionData)(CountryData))

// The GLOBAL heading's keys of a key metric: the whole bank's figures and their colour.
constexpr const char* kBankKeys[] = {"BaseLineValue", "TargetValue", "CurrentYTDValue", "CurrentYTDValueVsBudget",
                                     "NABaseline",    "NATarget",    "NAActual",        "NABudget",
                                     "Display"};

// With a region or a country chosen, a category's key metrics carry that place's figures; the whole
// bank's stand beside them under "BusinessMetricMBR" (by metric id). The GLOBAL heading of the workbook
// takes them from there, as the page's GLOBAL columns do; a metric the bank's list lacks keeps its own.
void TakeBankFigures(const toolkit::List& categories) {
  for (const auto& c : categories) {
    if (!c.IsMap()) continue;
    const toolkit::M category = c.AsM();
    const Value bank = category.Get("BusinessMetricMBR"), metrics = category.Get("BusinessMetric");
    if (!bank.IsList() || !metrics.IsList()) continue;
    for (const auto& m : metrics.Items()) {
      if (!m.IsMap()) continue;
      toolkit::M metric = m.AsM();
      const std::string id = metric.GetString("Id");
      if (id.empty()) continue;
      for (const auto& g : bank.Items()) {
        if (!g.IsMap() || g.AsM().GetString("Id") != id) continue;
        const toolkit::M whole = g.AsM();
        for (const char* key : kBankKeys) {
          if (const Value* v = whole.Find(key))
            metric.Set(key, *v);
          else
            metric.Unset(key);
        }
        break;
      }
    }
  }
}

}  // namespace

toolkit::Value ScorecardController::ExportExcelMBR(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    Base->Action(k, "Scorecard", "Save Scorecard to Excel", "", "", "", "", "");
    auto gate = Base->RequireRight(k, "SCORECARD", Right::Read);
    if (!gate) return gate.Answer;
    // What cannot be read is printed and the export goes on with what was read.
    ScorecardExportRequest req;
    if (auto err = k.GetPayload(&req)) toolkit::Println("## ExportExcelMBR: ", err.Text());
    toolkit::List categories;
    if (auto err = appshared::Deserialize(req.SCData, &categories)) {
      toolkit::Println("## ExportExcelMBR: ", err.Text());
      categories.clear();
    }
    TakeBankFigures(categories);
    appshared::ScorecardWorkbookPlan plan;
    plan.Regions = req.RegionData;
    plan.Countries = req.CountryData;
    plan.Strict = false;
    plan.SpacerRowHeight = 5;
    plan.DefaultFont = "Verdana";
    plan.DefaultFontSize = 12;
    xlsx::Workbook book;
    if (auto err = appshared::WriteScorecardWorkbook(book, categories, plan))
      return Value(Base->ErrorResultInfo(err.Text()));
    if (Base->TemplatePath.empty()) return Value(Base->ErrorResultInfo("The template folder is not configured"));
    auto [written, werr] = appshared::SaveReportExclusive(book, Base->TemplatePath, "CB_Operational Scorecard.xlsx",
                                                          Base->GetCurrentUsername(k));
    if (werr) {
      // The folder's path goes to the log only.
      toolkit::Println("## ExportExcelMBR: ", werr.Text());
      Base->WriteLog(Value("Scorecard export: the workbook could not be saved: " + werr.Text()));
      return Value(Base->ErrorResultInfo("The scorecard workbook could not be saved in the template folder"));
    }
    return Value(Base->SetResultInfo(false, "", Value(written)));
  });
}

}  // namespace webcb::controllers
