// ScorecardAnalysisController: the routes under /web-cb/scorecardanalysis/, the analyses of the
// scorecard's key metrics (sources beside this file). They only read; an active session is enough.
//   GetData  {BusinessMetrics, Region, Country, Period ("20060102"), SCYear}: a ResultInfo whose Data
//            holds "CountryAnalysis" (each country's measures for the month beside the same month a year
//            earlier) and "FullYearRanking" (twelve month lists of the countries, best first). Each holds
//            what its operation answered, a failure value included; the answer itself is no failure.
//   GetCountryAnalysisTrendlineData  {BusinessMetrics, Country, SCYear}: twelve month lists of the
//            country's rows (actual, target, budget, the month's own change), null for a month without
//            rows; a failing read answers its error's text alone.
//   GetMetricsRankingData  {SCYear}: every key metric of the year with its latest available global
//            month and that month's countries beside the same month a year earlier.
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include <cstdint>
#include <string>

#include "apps/web-cb/controllers/base/app_controller.h"
#include "toolkit/value.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

class ScorecardAnalysisController : public AppController {
 public:
  using AppController::AppController;

  toolkit::Value GetData(wefta::WebContext& k);
  toolkit::Value GetCountryAnalysisTrendlineData(wefta::WebContext& k);
  toolkit::Value GetMetricsRankingData(wefta::WebContext& k);

  // The country rows of the month in region-master order (an empty list when the year's definitions do
  // not list the metric); a failure ResultInfo when the definitions query cannot be opened, the error's
  // text when a later read fails.
  toolkit::Value GetCountryAnalysisData(wefta::WebContext& k, const std::string& metricId, const std::string& period,
                                        int64_t scYear);
  // Twelve month lists of ranking rows, null for a month without rows; the error's text when a read
  // fails. Region, country and period do not narrow it.
  toolkit::Value GetFullYearRankingData(wefta::WebContext& k, const std::string& metricId, const std::string& region,
                                        const std::string& country, const std::string& period, int64_t scYear);

  WEFTA_CONTROLLER(ScorecardAnalysisController, AppController,
                   (GetData)(GetCountryAnalysisTrendlineData)(GetMetricsRankingData))
};

}  // namespace webcb::controllers
