// MetricAnalysisController: the routes under /rud-ev/metricanalysis/, the bubble chart of three key metrics
// over the published monthly values ("BusinessMetricsData"), one bubble per country, major region or
// other geography field.
//   Default                 the page (metricanalysis/default.html with its twenty include files) behind
//                           the page gate; view data "InternalApp", "InternalAppList", "RBMETRICANALYSIS"
//                           (the merged rights), "UserCountry", "UserRegion", "PageTitle"; the visit is
//                           recorded as "Metric Analysis" / "Open Metric Analysis Page".
//   GetDataBubble           MetricAnalysisParam {XAxis, YAxis, BubbleSize, Scenario, FX, Date, Regions,
//                           Countries}: the bubbles of the period number `Date` (year × 100 + period
//                           code) on the shared data connection; `Countries` are names.
//   GetDataBubbleRangeYear  the same with {YearStart, YearFinish, DateMode} in place of `Date`: one item
//                           {ShortPeriod, data} per period of the kind ("Monthly", "Quarterly", "Half
//                           Year", "Fiscal Year", else the "00" period) of each year, on a connection of
//                           its own; `Countries` are codes and count only when Scenario is "country";
//                           "Exits" is left out unless regions are given (with Scenario "majorregion"
//                           the given regions, still without "Exits"). At most kBubbleYearSpan years.
// `Scenario` names the field the bubbles are grouped by: an empty text, one beginning with "$" or one
// holding NUL is refused before any query. The data routes are reads for every signed-in user; neither
// writes an audit record.
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include <cstdint>
#include <string>

#include "apps/rud-ev/controllers/base/app_controller.h"
#include "apps/shared/bubble_chart.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace rudev::controllers {

namespace metricanalysis {

// The payload of both data routes (apps/shared/bubble_chart.h).
using appshared::MetricAnalysisParam;

// The most years one range request reads.
inline constexpr int64_t kBubbleYearSpan = 50;

// The failure text for a grouping field that may not reach a pipeline; "" when `scenario` may.
std::string ScenarioRefusal(const std::string& scenario);

// The pipeline of GetDataBubble and the one of GetDataBubbleRangeYear for the period number.
toolkit::List SingleBubblePipeline(const MetricAnalysisParam& p);
toolkit::List RangeBubblePipeline(const MetricAnalysisParam& p, int64_t period);

}  // namespace metricanalysis

class MetricAnalysisController : public AppController {
 public:
  using AppController::AppController;

  toolkit::Value Default(wefta::WebContext& k);
  toolkit::Value GetDataBubble(wefta::WebContext& k);
  toolkit::Value GetDataBubbleRangeYear(wefta::WebContext& k);

  WEFTA_CONTROLLER(MetricAnalysisController, AppController, (Default)(GetDataBubble)(GetDataBubbleRangeYear))
};

}  // namespace rudev::controllers
