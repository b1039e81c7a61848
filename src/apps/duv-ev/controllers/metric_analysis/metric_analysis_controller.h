// MetricAnalysisController: the routes under /duv-ev/metricanalysis/, the bubble chart of three key
// metrics by country or region (sources in metric_analysis/). They only read; a session is enough.
//   Default                 the page (view metricanalysis/default.html with its include files); view
//                           data {"UserCountry"}, the session's country or "".
//   GetDataBubble           {XAxis, YAxis, BubbleSize, Scenario, FX, Date, Regions, Countries, Key}: the
//                           bubbles of the period number `Date` (year × 100 + period code).
//   GetDataBubbleRangeYear  the same with {YearStart, YearFinish, DateMode} in place of `Date`: one item
//                           {ShortPeriod, data} per period of the kind over the years, at most
//                           `BubbleYearRange` years (setting "bubbleYearRange", 50 by default).
// `Scenario` names the field the rows are grouped by: a plain field name (letters, digits, "_") only.
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include "apps/duv-ev/controllers/base/app_controller.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace duvev::controllers {

class MetricAnalysisController : public AppController {
 public:
  using AppController::AppController;

  toolkit::Value Default(wefta::WebContext& k);
  toolkit::Value GetDataBubble(wefta::WebContext& k);
  toolkit::Value GetDataBubbleRangeYear(wefta::WebContext& k);

  WEFTA_CONTROLLER(MetricAnalysisController, AppController, (Default)(GetDataBubble)(GetDataBubbleRangeYear))
};

}  // namespace duvev::controllers
