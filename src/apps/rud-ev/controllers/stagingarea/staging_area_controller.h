// StagingAreaController: the routes under /rud-ev/stagingarea/, the metric validation. It serves no route
// yet; it holds the scorecard's computations, which are plain functions of their arguments (they read no
// request and keep no state) and may run from any thread:
//
// - the better/worse value of an actual against its budget and the status colour of such a value
//   (better_worse.cpp);
// - the quarter-on-quarter value of one metric and one month (quarter_on_quarter.cpp);
// - the scorecard grid engine ProcessData (scorecard_grid.cpp, types in scorecard_grid.h).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/base/app_controller.h"
#include "apps/rud-ev/controllers/stagingarea/scorecard_grid.h"
#include "dalven/connection.h"
#include "toolkit/error.h"
#include "toolkit/m.h"

namespace rudev::controllers {

class StagingAreaController : public AppController {
 public:
  using AppController::AppController;
  RUDEV_CONTROLLER_WITHOUT_OWN_HANDLERS(StagingAreaController)

  // ---- better/worse values and status colour ----

  // The value of `actual` against `budget`, positive when better: higher is better when `value_type` is
  // 1, lower is better for every other value. `metric_type` is "period", "cumulative" or "specific"
  // (exactly; anything else gives 0); `calculation_type` "$" (the difference) or "%" (the difference over
  // the budget's absolute value, 0 for a budget of 0), which "specific" ignores (always the difference).
  static double GetBWValue(int64_t value_type, const std::string& metric_type, double actual, double budget,
                           const std::string& calculation_type);
  static double BWHigherIsBetter(const std::string& metric_type, double actual, double budget,
                                 const std::string& calculation_type);
  static double BWLowerIsBetter(const std::string& metric_type, double actual, double budget,
                                const std::string& calculation_type);
  static double BWCalculationHigher(double actual, double budget, const std::string& calculation_type);
  static double BWCalculationLower(double actual, double budget, const std::string& calculation_type);
  // "amber" inside the band from "Amber.lte" up to "Amber.gte" (both inclusive), else "green" above
  // "Green.gte", else "red" above "Red.gt", else "". The four keys are flat keys of `cond` read with
  // GetFloat64 (missing: 0); NaN gets "".
  static std::string GetRAGColor(double value, const toolkit::M& cond);

  // ---- quarter-on-quarter ----

  // The quarter-on-quarter value of the metric `bmId` (matched exactly) for month `month` of `year` from
  // the actuals of the metric's calendar-month entries; the rule table is in quarter_on_quarter.cpp. The
  // value type is always "%".
  static std::pair<double, std::string> calculateQoQ(int64_t year, int64_t month, const std::string& bmId,
                                                     const scorecard::PeriodTotals& eachData1stLevel);

  // ---- the grid engine ----

  // The scorecard grid of one scenario, year and view (scorecard_grid.h). `conn` stays open.
  static scorecard::GridResult ProcessData(const dalven::ConnectionPtr& conn, bool paramIsPreviewMode,
                                           const std::string& paramFX, const std::string& paramMajorRegion,
                                           const std::string& paramCountry, const std::string& parmYear,
                                           const std::string& parmMonth);
};

}  // namespace rudev::controllers
