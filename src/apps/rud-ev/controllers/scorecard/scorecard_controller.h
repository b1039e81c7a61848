// ScorecardController: the routes under /rud-ev/scorecard/, the scorecard.
//
// GetData and GetData2 (scorecard_data.cpp) answer the scorecard grid of one scenario, year and view,
// computed by the grid engine (StagingAreaController::ProcessData, stagingarea/scorecard_grid.h). Payload
// `Region`, `Country`, `FX`, `ForCategory`, `Year`, `Month` (texts; defaults "GLOBAL", "GLOBAL",
// "constant", the current year; exactly "ScorecardPreview" in `ForCategory` reads the preview rows, any
// other text the live ones; `Month` is handed on as received). Data {"Result": the categories with their
// computed metrics, "ColumnInfo": the column information}; GetData2 adds "BusinessMetricsRAGData", the
// status rows of the view (the codes of the country `Country`, or `Region` when `Country` is
// "GLOBAL"), `FX` and the year. Both only read; they serve any user of rud-ev (a session with a rud-ev
// role; "Access denied" otherwise).
//
// The structure writes (scorecard_structure.cpp, business_metrics_save.cpp) need "RBSCORECARD" with
// Update and answer a ResultInfo: SaveOrderData (a JSON list of {SectionIndex, Description, OrderIndex}:
// the metrics of the category at that 0-based place in "seq" order whose `Description` is exactly the
// item's take its `OrderIndex`, one audit record each; Data: every category in "seq" order), SaveBD1
// ({BusinessDriver}: its `Description`), SaveScorecards ({BusinessDrivers}: each saved whole),
// SavePosition ({BusinessDriver}: the stored metrics take the posted `BDId` by place, "" and "empty"
// clear it; then the re-mapping), ReMappingSummaryBD (the summary re-mapping, scorecard_structure.h) and
// SaveBusinessMetrics ({Region, Country, Id, BusinessMetric}: the category's metric list replaced, one
// live value row per metric for the region or country written, then the re-mapping).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/base/app_controller.h"
#include "apps/rud-ev/models/scorecard.h"
#include "toolkit/error.h"
#include "toolkit/value.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

class ScorecardController : public AppController {
 public:
  using AppController::AppController;

  toolkit::Value GetData(wefta::WebContext& k);
  toolkit::Value GetData2(wefta::WebContext& k);
  toolkit::Value SaveOrderData(wefta::WebContext& k);
  toolkit::Value SaveBD1(wefta::WebContext& k);
  toolkit::Value SaveScorecards(wefta::WebContext& k);
  toolkit::Value SavePosition(wefta::WebContext& k);
  toolkit::Value ReMappingSummaryBD(wefta::WebContext& k);
  toolkit::Value SaveBusinessMetrics(wefta::WebContext& k);
  // The one-metric workbook upload (one_metric_upload.cpp): a multipart form of groups "key[group]"
  // ("metric-id", "date" as six digits of year and month, "id" of the category, "file" the workbook);
  // right "RBSCORECARD" with Upload. Each group's workbook is stored in the metric-file folder under a
  // random name, recorded as a `MetricFile` on the metric in its category (under the category's lock) and
  // its rows extracted; Data: per recorded group the entry's fields with "MetricsID", "DataList",
  // "DataPoint" and "MetricType". Then the summary re-mapping, whose failure replaces the answer.
  toolkit::Value UploadMetrics(wefta::WebContext& k);
  // Not a route: the value rows of the metric in the stored workbook of its entry `storedName`
  // (scorecard::ExtractMetricRows over the request's own connection, made by the session's user).
  std::pair<std::vector<rudev::BusinessMetricsDataModel>, toolkit::Error> ExtractMetrics(
      wefta::WebContext& k, const std::string& metricId, const std::string& metricType, const std::string& storedName);

  WEFTA_CONTROLLER(ScorecardController, AppController,
                   (GetData)(GetData2)(SaveOrderData)(SaveBD1)(SaveScorecards)(SavePosition)(ReMappingSummaryBD)
                   (SaveBusinessMetrics)(UploadMetrics))
};

}  // namespace rudev::controllers
