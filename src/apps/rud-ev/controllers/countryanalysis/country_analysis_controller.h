// CountryAnalysisController: the routes under /rud-ev/countryanalysis/, the analysis of one business
// metric for one month against its target, for the whole bank ("GLOBAL"), per major region or per
// country of the region master.
//   Default             the page (countryanalysis/default.html) behind the page gate, with the country
//                       capability rollout page's include files; view data the empty Previlege record
//                       and "PageTitle". No audit row, no grants.
//   GetData             {BMId, Breakdown ("region", "country", exactly; else the whole bank),
//                       RelevantFilter (ignored), Period ("March-2017", month name in any case)}: one
//                       row per entity from the latest "BusinessMetricsAnalysis" record of its major
//                       region for the month (appshared::AnalysisRow with rud-ev's rules). A metric that
//                       no scorecard category holds answers a failure naming it.
//   GetBusinessMetrics  one flat row per metric of every scorecard category (id, description, decimal
//                       format, not-available flags, value type, the category's "seq" as
//                       "parentorderindex" and the metric's "orderindex").
// The data routes are reads for every signed-in user and answer a ResultInfo (Data never null on
// success).
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/base/app_controller.h"
#include "dalven/connection.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace rudev::controllers {

// The rows of the breakdown of the metric for the month of `period`, in candidate order, with the
// value types of the metric's definitions (in list order) and the analysis records read over `conn`:
// one look-up per entity by its major region, the month's short text ("Mar-2017") and the metric,
// latest "shortperiodnumber" first. The first failing read's error (rows built so far are dropped).
std::pair<toolkit::List, toolkit::Error> CountryAnalysisRows(const dalven::ConnectionPtr& conn,
                                                             const std::vector<int64_t>& valueTypes,
                                                             const std::string& bmId, const std::string& breakdown,
                                                             const std::string& period);

// The month text an analysis record is filed under: "Mar-2017"; "Jan-0001" for a period that does not
// parse.
std::string AnalysisMonthText(const std::string& period);

class CountryAnalysisController : public AppController {
 public:
  using AppController::AppController;

  toolkit::Value Default(wefta::WebContext& k);
  toolkit::Value GetData(wefta::WebContext& k);
  toolkit::Value GetBusinessMetrics(wefta::WebContext& k);

  WEFTA_CONTROLLER(CountryAnalysisController, AppController, (Default)(GetData)(GetBusinessMetrics))
};

}  // namespace rudev::controllers
