// AdoptionModuleController: the routes under /duv-ev/adoptionmodule/, the adoption tracking of a hosted
// application's key-enabler initiatives country by country (sources in adoption/):
//   GetData   the tracked initiatives the user may see, narrowed by a geography selector ("ALL",
//             "GLOBAL", "COUNTRY") and an optional country, each with the latest status of its metrics;
//   SaveExcel the same list of every tracked initiative as a workbook in the download folder (needs
//             "ADOPTIONMODULE" read or owned);
//   GetDataDetail, GetDataDetailOld  the metrics of an initiative with their monthly rows of a year, one
//             per country of the initiative's milestones and the total row "TOTAL";
//   GetAnalysisData  one metric of an initiative and year by month: sums, cumulative sums, the
//             not-available marks and the statuses of the total row as numbers;
//   SaveDetail, SaveDetailOld  replace those rows (need "ADOPTIONMODULE" update). A request is checked
//             whole before anything is written, and a save that fails part-way leaves the rows as they
//             were; saves of one initiative run one at a time.
// Every route takes a JSON body with the page key `Key` and answers a ResultInfo.
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include <string>

#include "apps/duv-ev/controllers/base/app_controller.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace duvev::controllers {

// A status text as a number: "red" 1, "amber" 2, "green" 3, any other text (letter case and blanks
// count) 0.
double GetRAGValue(const std::string& rag);

class AdoptionModuleController : public AppController {
 public:
  using AppController::AppController;

  // {Geography, Country, Key}: {"Sources": rows, "OwnedInitiative": ids, "IsApplyingOwnedFeature"}.
  toolkit::Value GetData(wefta::WebContext& k);
  // {Geography, Country, Key}: the name of the workbook written ("Adoption Module <stamp>.xlsx").
  toolkit::Value SaveExcel(wefta::WebContext& k);
  // {InitiativeId, Year, Key}: every metric of the initiative (of any year) with "DetailData", its rows
  // of the year.
  toolkit::Value GetDataDetail(wefta::WebContext& k);
  // {InitiativeId, Year, MetricId, Key}: {"DetailData": the rows of the metric, "IsResultAvailable",
  // "MetricData": the metrics of the year}.
  toolkit::Value GetDataDetailOld(wefta::WebContext& k);
  // {MetricData: [metric with "DetailData"], InitiativeId, Year, Key, Report: [change]}: the rows stored.
  toolkit::Value SaveDetail(wefta::WebContext& k);
  // {MetricData: {name: metric with "Data"}, InitiativeId, Key}: replaces the rows of every year.
  toolkit::Value SaveDetailOld(wefta::WebContext& k);
  // {InitiativeId, Year, Country, MetricID, Key}: {"MetricData", "ActiveMetric", "IsResultAvailable",
  // "DetailData", "AnalyticData", "NASumData", "GoLiveDate", "TotalValue"}.
  toolkit::Value GetAnalysisData(wefta::WebContext& k);

  WEFTA_CONTROLLER(AdoptionModuleController, AppController,
                   (GetData)(SaveExcel)(GetDataDetail)(GetDataDetailOld)(SaveDetail)(SaveDetailOld)(GetAnalysisData))
};

}  // namespace duvev::controllers
