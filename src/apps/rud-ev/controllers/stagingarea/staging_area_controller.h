// StagingAreaController: the routes under /rud-ev/stagingarea/, the metric validation: the page, the
// grid of one metric's staged values by country, major region and period (staging_validation.cpp) and
// the save of corrected cells with the mirroring of numeric metrics across the FX variants
// (staging_save.cpp). One object serves every request at once; it holds nothing but the shared base.
//
// It also holds the scorecard's computations, which are plain functions of their arguments (they read no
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
#include "apps/rud-ev/models/scorecard.h"
#include "apps/rud-ev/controllers/stagingarea/scorecard_grid.h"
#include "dalven/connection.h"
#include "toolkit/error.h"
#include "toolkit/m.h"

namespace wefta {
class WebContext;
}

namespace rudev::controllers {

class StagingAreaController : public AppController {
 public:
  using AppController::AppController;

  // ---- the metric validation page ----

  // The page "Metric Validation" (audit "Metric Validation", "Open Metric Validation Page"); view data
  // "RBMETRICVALIDATION" (the user's rights, nil when they cannot be read; nothing is refused on them),
  // "Usercountry" (the session's "country"), "InternalApp" and "InternalAppList".
  toolkit::Value Default(wefta::WebContext& k);
  // Payload StagingParam (staging_records.h). Data {"Data": the metric blocks, "Period": the twenty
  // columns of the year}. The blocks of the metrics kept by BMID, Search and the FX rule; only with BMID
  // given are staged rows read (three stored keys of the rows of the metric, year and FX) and the grid
  // rows made: "GLOBAL" (without Region and Country), the countries of the region master by major region
  // and name, and the "TOTAL " rows of the major regions. A Year below 10 is refused.
  toolkit::Value GetData(wefta::WebContext& k);
  // Payload StagingSaveParam (staging_records.h; needs the Update right of "RBMETRICVALIDATION"). Every
  // cell of the posted grid rows becomes the scenario's value of its staged row (keyed by metric,
  // country, period and FX; created when the key has none, removed when its three values are all 0),
  // each save recorded with thirteen audit records and each removal with one; then the numeric metrics
  // are mirrored (MapNumericData) for every FX variant saved. A failed row write stops the save there,
  // keeping what was written before it.
  toolkit::Value Save(wefta::WebContext& k);

  // Sets the twenty period keys of the grid row ("<year><two-digit period>") to the scenario's value of
  // the first of `staged` (in order) with that short period number and the country code; 0 without one
  // and for a scenario other than "Budget", "Actuals" and "Forecast".
  static void getBusinessMetricsDataTempPartial(toolkit::M& row, int64_t year, const std::string& countryCode,
                                                const std::string& scenario,
                                                const std::vector<BusinessMetricsDataModel>& staged);
  // Brings the staged rows of the other FX variants of each metric (an id listed twice is done twice) in
  // the year to the values of their counterparts in `fx` (lower case): actual, budget, forecast, latest
  // month and the four stamps; a row without a counterpart gets the empty row's. Over a connection of
  // its own; the first failure of the connection, a read or a save (rows copied before it stay).
  toolkit::Error MapNumericData(const std::vector<std::string>& metrics, int64_t year, const std::string& fx) const;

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

  WEFTA_CONTROLLER(StagingAreaController, AppController, (Default)(GetData)(Save))
};

}  // namespace rudev::controllers
