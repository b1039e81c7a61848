// CountryAnalysisController: the routes under /duv-ev/countryanalysis/, the country analysis of one key
// metric for one month (sources in country_analysis/): the figure of the whole bank ("GLOBAL"), of each
// major region or of each country, with target, year-to-date actual, status and the achievement
// measures derived from them.
//   Default  the page (layout "_layout-v2.html"), with the user's rights on "COUNTRYANALYSIS",
//            "INITIATIVE" and "SCORECARD"; the visit is audited.
//   GetData  {BMId, Breakdown ("region", "country", else the whole bank), Period ("March-2024"),
//            SCYear, Key}: the rows as a ResultInfo.
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/base/app_controller.h"
#include "apps/shared/country_analysis.h"
#include "dalven/connection.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace duvev {
struct BusinessDriverL1Model;
struct BusinessMetricsDataModel;
}  // namespace duvev

namespace duvev::controllers {

// The value that marks a missing number in the published metric data.
inline constexpr double kMetricNotAvailable = 130895111188;

// The first day of the month of "<full English month name, any letter case>-<four-digit year>" at
// midnight UTC; the zero time for any other text.
toolkit::Time CountryAnalysisMonth(const std::string& period);

// One row of the analysis for the candidate `name` from its data record, with the metric's definition
// taken from the first driver record of the year (none: no derived measures, lower is better).
toolkit::M CountryAnalysisRow(const std::string& name, const duvev::BusinessMetricsDataModel& record,
                              const duvev::BusinessDriverL1Model* driver, const std::string& bmId);

// The collections the analysis reads: the scorecard year's business drivers, the geography master and
// the published metric data of one hosted application.
using CountryAnalysisTables = appshared::AnalysisTables;

// The rows of the breakdown ("region", "country", else the whole bank) of the metric for the month of
// `period`, in candidate order; the first failing read's error.
std::pair<toolkit::List, toolkit::Error> CountryAnalysisRows(const dalven::ConnectionPtr& conn,
                                                             const CountryAnalysisTables& tables,
                                                             const std::string& bmId, const std::string& breakdown,
                                                             const std::string& period);

class CountryAnalysisController : public AppController {
 public:
  using AppController::AppController;

  toolkit::Value Default(wefta::WebContext& k);
  toolkit::Value GetData(wefta::WebContext& k);

  WEFTA_CONTROLLER(CountryAnalysisController, AppController, (Default)(GetData))
};

}  // namespace duvev::controllers
