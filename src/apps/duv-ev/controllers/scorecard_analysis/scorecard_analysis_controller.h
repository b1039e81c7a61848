// ScorecardAnalysisController: the routes under /duv-ev/scorecardanalysis/, the analysis of one key metric
// of a scorecard year (sources in scorecard_analysis/). They only read; a session is enough.
//   GetData  {BusinessMetrics, Period ("20060102"), SCYear, Key}: a ResultInfo whose Data holds
//            "CountryAnalysis" (each country's measures for the month beside the same month a year
//            earlier) and "FullYearRanking" (twelve month lists of the countries, ranked). Each stands as
//            its operation answered it: a list, an error text or a failure envelope.
//   GetCountryAnalysisTrendlineData  {BusinessMetrics, Country, SCYear, Key}: twelve month lists of the
//            country's records (actual, target, budget, change against the month before), null for a
//            month without rows; a failing read answers its error's text alone.
//   GetMetricsRankingData  {SCYear, Key}: every key metric of the year (but alphabetical ones and those
//            of kind "n/a") with its latest global month and that month's countries beside last year.
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include <cstdint>
#include <string>

#include "apps/duv-ev/controllers/base/app_controller.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace duvev::controllers {

struct ParmScorecardAnalysis;

class ScorecardAnalysisController : public AppController {
 public:
  using AppController::AppController;

  toolkit::Value GetData(wefta::WebContext& k);
  toolkit::Value GetCountryAnalysisTrendlineData(wefta::WebContext& k);
  toolkit::Value GetMetricsRankingData(wefta::WebContext& k);

  // The country records of the month, in geography order; a failure ResultInfo or an error text when a
  // read fails.
  toolkit::Value GetCountryAnalysisData(wefta::WebContext& k, const std::string& businessMetrics,
                                        const std::string& period, int64_t scYear, const std::string& key);
  // Twelve month lists of ranking records (null for a month without rows); an error text on failure.
  toolkit::Value GetFullYearRankingData(wefta::WebContext& k, const ParmScorecardAnalysis& parm);

  WEFTA_CONTROLLER(ScorecardAnalysisController, AppController, (GetData)(GetCountryAnalysisTrendlineData)(GetMetricsRankingData))
};

}  // namespace duvev::controllers
