// StagingAreaController: the routes under /rud-ev/stagingarea/, the metric validation: the page, the
// grid of one metric's staged values by country, major region and period (staging_validation.cpp) and
// the save of corrected cells with the mirroring of numeric metrics across the FX variants
// (staging_save.cpp), the publish of the staged rows to the preview or live scorecard with their monthly
// status rows (staging_publish.cpp) and the workbook export of the grid (staging_export.cpp). One object serves every request at once; it holds nothing but the shared base.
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
#include <memory>
#include <mutex>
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

  // Payload PublishParam (staging_records.h; needs the Update right of "RBMETRICVALIDATION", refused with
  // a Result "NOK" "Access denied"). Publishes to "BusinessMetricsPreview" when IsPreviewMode is true,
  // else to "BusinessMetricsData"; see Publish. Result "OK" with Data true.
  toolkit::Value PublishToScorecard(wefta::WebContext& k);
  // The same to "BusinessMetricsData" always; the body is not read.
  toolkit::Value Pub(wefta::WebContext& k);
  // Publishes the whole staging collection to `target`, one run at a time in the application
  // (PublishLock): every staged row is saved into the target under its own id with every stored key,
  // then the target rows whose ids are not staged are removed; then one status row of
  // "BusinessMetricsRAGData" per metric, FX, country and year of the staged rows is saved (the months'
  // better/worse values, fractions, colours and actual flags; a bare row for a metric no category
  // defines) and the older rows of its key removed. Nothing is written before the staged rows and the
  // categories have been read; a failed write stops the run with its error, the target then holding
  // every row it held before (some of them already in their staged form) and the staged rows saved so
  // far.
  toolkit::Error Publish(wefta::WebContext& k, const std::string& target) const;
  // The lock every publish of the application holds while it runs.
  static std::shared_ptr<std::mutex> PublishLock();
  // Both publish routes: the gates, the body when `readsBody` (PublishToScorecard), Publish, the Result.
  toolkit::Value PublishRoute(wefta::WebContext& k, bool readsBody);

  // Payload StagingExportParam (staging_records.h; needs the Read right of "RBMETRICVALIDATION"). The grid
  // rows of the selected metrics over the months From to To (yyyymm; the year's twelve months without
  // them) as the shared validation workbook (apps/shared/staging_workbook.h), saved into the download
  // folder as "stagingarea.xlsx" (" (2)", ... when taken). ResultInfo "ok" with the file name as Data.
  toolkit::Value ExportXLS(wefta::WebContext& k);

  // The metric definitions (natural order) and the region master's countries of the major region and the
  // country (either may be empty: all), by major region and name, as the grid and the export read them;
  // the failure's text for the person (the store's error logged under `what`), empty when both were read.
  std::string ReadValidationMasters(const dalven::ConnectionPtr& conn, const std::string& region,
                                    const std::string& country, const std::string& what,
                                    std::vector<BusinessDriverL1Model>* drivers,
                                    std::vector<RegionModel>* countries) const;
  // Whether the metric is chosen: `bmid` given and its id; without it, `search` empty or contained (as
  // sent) in the lower-cased data point.
  static bool ValidationMetricChosen(const BusinessMetric& m, const std::string& bmid, const std::string& search);

  // The grid rows of one metric over the countries (sorted by major region and name): "GLOBAL" first when
  // `wholeBank`, each country, and unless `oneCountry` the "TOTAL " row of a major region after its last
  // country (not after a first country alone in its region unless it is the only one); each filled by
  // getBusinessMetricsDataTempPartial from the metric's staged rows of the year and FX (four stored keys;
  // a failed read gives 0 everywhere).
  toolkit::List StagedGridRows(const dalven::ConnectionPtr& conn, const std::string& bmid, int64_t year,
                               const std::string& fx, const std::string& scenario,
                               const std::vector<RegionModel>& countries, bool wholeBank, bool oneCountry) const;

  // Sets the twenty period keys of the grid row ("<year><two-digit period>") to the scenario's value of
  // the first of `staged` (in order) with that short period number and the country code; 0 without one
  // and for a scenario other than "Budget", "Actuals" and "Forecast". "Unstaged" lists the period keys
  // without such a row, or whose row was not given the scenario (ScenarioGiven), in column order as
  // texts, so that a page tells nothing uploaded from a stored 0.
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
  // the budget's absolute value, 0 for a budget of 0); for "specific" any other calculation type gives
  // the difference.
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
  // value type is "%" for a fraction, "$" for the rules that give a plain difference of two months.
  static std::pair<double, std::string> calculateQoQ(int64_t year, int64_t month, const std::string& bmId,
                                                     const scorecard::PeriodTotals& eachData1stLevel);

  // ---- the grid engine ----

  // The scorecard grid of one scenario, year and view (scorecard_grid.h). `conn` stays open.
  static scorecard::GridResult ProcessData(const dalven::ConnectionPtr& conn, bool paramIsPreviewMode,
                                           const std::string& paramFX, const std::string& paramMajorRegion,
                                           const std::string& paramCountry, const std::string& parmYear,
                                           const std::string& parmMonth);

  WEFTA_CONTROLLER(StagingAreaController, AppController, (Default)(GetData)(Save)(PublishToScorecard)(Pub)(ExportXLS))
};

}  // namespace rudev::controllers
