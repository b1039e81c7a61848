// CountryAnalysisController: the routes under /web-cb/countryanalysis/, the country analysis of one key
// metric of a scorecard year for one month: the row of the whole bank ("GLOBAL"), of each major region
// or of each country of the region master, with target, year-to-date actual, status and the achievement
// measures derived from them (appshared::AnalysisRow with web-cb's rules).
//   Default  the page in "_layout-v2.html" with the standard include files, audited; page data the
//            rights maps {"CountryAnalysis", "Initiative", "Scorecard"}.
//   GetData  {BMId, Breakdown ("country", "region", else the whole bank), Period ("March-2018", any
//            letter case), SCYear}: the rows as a ResultInfo. Reads only.
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include <string>
#include <utility>

#include "apps/shared/country_analysis.h"
#include "apps/web-cb/controllers/base/app_controller.h"
#include "dalven/connection.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace webcb::controllers {

using CountryAnalysisTables = appshared::AnalysisTables;

// The rows of the breakdown of the metric for the month of `period`, in candidate order: one value read
// per candidate (latest first, one record), the month of a record's period taken in UTC. The first
// failing read's error (rows built so far are dropped).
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

}  // namespace webcb::controllers
