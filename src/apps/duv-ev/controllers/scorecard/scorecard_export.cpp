// The scorecard workbooks: the scorecard as the page shows it (categories, key metrics, the whole bank,
// the regions and countries shown, the last update) and the header-only scorecard workbook. Each is
// written under a name of its own and the answer carries the name.
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "apps/duv-ev/controllers/base/report_names.h"
#include "apps/shared/scorecard_workbook.h"
#include "apps/duv-ev/controllers/scorecard/metric_template.h"
#include "apps/duv-ev/controllers/scorecard/scorecard_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/helper/deserialize.h"
#include "toolkit/convert.h"
#include "toolkit/m.h"
#include "toolkit/print.h"
#include "toolkit/types.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"
#include "xlsx/style.h"
#include "xlsx/workbook.h"

namespace duvev::controllers {

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// The categories can arrive in two forms, as JSON text in SCData or directly in Data. Text that
// decodes takes precedence over Data.
struct MbrRequest {
  std::string SCData;
  List Data;
  std::vector<std::string> RegionData;
  std::vector<std::string> CountryData;
};
PXQ_RECORD(controllers, MbrRequest, (SCData)(Data)(RegionData)(CountryData))

}  // namespace

toolkit::Value ScorecardController::ExportExcelMBR(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "SCORECARD", Right::Read);
    if (!gate) return gate.Answer;
    Base->Action(k, "Scorecard", "Save Scorecard to Excel", "-", "-", "-", "", "");
    MbrRequest req;
    // A body that cannot be decoded is only logged; the export goes on with whatever the request
    // record holds.
    if (auto derr = k.GetPayload(&req)) toolkit::Println("## ExportExcelMBR: ", derr.Text());
    if (!req.SCData.empty()) {
      // Decoding goes into a list of its own, so that text that fails to decode leaves the posted
      // Data in place.
      List decoded;
      if (auto err = duvev::helper::Deserialize(req.SCData, &decoded))
        toolkit::Println("## ExportExcelMBR: ", err.Text());
      else
        req.Data = decoded;
    }
    xlsx::Workbook book;
    appshared::ScorecardWorkbookPlan plan;
    plan.Regions = req.RegionData;
    plan.Countries = req.CountryData;
    if (auto err = appshared::WriteScorecardWorkbook(book, req.Data, plan))
      return Value(Base->ErrorResultInfo(err.Text()));
    // The file name passed in is only the starting point. The page has to use the returned name,
    // since that is the one the workbook was written under.
    auto [written, werr] =
        SaveReportExclusive(book, Base->TemplatePath, "CB_Operational Scorecard.xlsx", Base->GetCurrentUsername(k));
    if (werr) {
      toolkit::Println("## ExportExcelMBR: ", werr.Text());
      return Value(Base->ErrorResultInfo(werr.Text()));
    }
    return Value(Base->SetResultInfo(false, "", Value(written)));
  });
}

toolkit::Value ScorecardController::GetDataExportExcel(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    // GateAnswer::Result makes a refusal come back in the same Result shape as the NokResult and
    // OkResult answers below.
    auto guard = Base->LoadBase(k, GateAnswer::Result);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "SCORECARD", Right::Read, GateAnswer::Result);
    if (!gate) return gate.Answer;
    xlsx::Workbook book;
    auto [sheet, serr] = book.AddSheet("Sheet1");
    if (serr) return NokResult(Base->UserMessage(serr.Text()));
    // Holds the first failure. Once it is set, put, merge and the width and style steps do
    // nothing, so a single check after the layout is enough and reports the original cause.
    toolkit::Error err;
    auto put = [&](int row, int col, const char* text) {
      if (!err) err = sheet->SetText(row, col, text);
    };
    auto merge = [&](int r1, int c1, int r2, int c2) {
      if (!err) err = sheet->Merge(xlsx::Range::Make(r1, c1, r2, c2));
    };
    put(0, 0, "Scorecard Categories");
    // Rows and columns count from 0 and both ends are included: (0, 0, 1, 0) is A1:A2, so this
    // heading spans both header rows.
    merge(0, 0, 1, 0);
    put(0, 1, "Key Metrics");
    merge(0, 1, 1, 1);
    put(0, 2, "GLOBAL");
    // C1:F1, across four columns but in the first row only, unlike the other headings, which also
    // take the row below.
    merge(0, 2, 0, 5);
    put(0, 6, "Last Updated");
    merge(0, 6, 1, 6);
    // Column 2 is the only one of the four under GLOBAL that is widened; columns 3 to 5 keep their
    // default width.
    for (int c : {0, 1, 2, 6})
      if (!err) err = sheet->SetColumnWidth(c, c, 25);
    xlsx::Style head;
    const xlsx::Color ground = xlsx::ParseColor("#333f4f").first;
    // Both fill colours are the same, so the cell looks alike whichever of them a solid fill
    // shows.
    head.fill = {xlsx::FillPattern::Solid, ground, ground};
    head.font.color = xlsx::ParseColor("#ffffff").first;
    // The style is registered with the workbook first, and cells then refer to it by the returned
    // id.
    const xlsx::StyleId style = book.AddStyle(head);
    if (!err) err = sheet->SetStyle(xlsx::Range::Make(0, 0, 0, 7), style);
    if (err) {
      toolkit::Println("## GetDataExportExcel: ", err.Text());
      return NokResult(Base->UserMessage(err.Text()));
    }
    auto [written, werr] =
        SaveReportExclusive(book, Base->DownloadPath, "Scorecard.xlsx", Base->GetCurrentUsername(k));
    if (werr) {
      toolkit::Println("## GetDataExportExcel: ", werr.Text());
      return NokResult(Base->UserMessage(werr.Text()));
    }
    return OkResult(Value(written));
  });
}

}  // namespace duvev::controllers
