// ScorecardController: the routes under /rud-ev/scorecard/, the scorecard.
//
// GetData and GetData2 (scorecard_data.cpp) answer the scorecard grid of one scenario, year and view,
// computed by the grid engine (StagingAreaController::ProcessData, stagingarea/scorecard_grid.h). Payload
// `Region`, `Country`, `FX`, `ForCategory`, `Year`, `Month` (texts; defaults "GLOBAL", "GLOBAL",
// "constant", the current year; exactly "ScorecardPreview" in `ForCategory` reads the preview rows, any
// other text the live ones; `Month` is handed on as received). Data {"Result": the categories with their
// computed metrics, "ColumnInfo": the column information}; GetData2 adds "BusinessMetricsRAGData", the
// status rows of `Region`, `FX` and the year. Both only read; they serve any user of rud-ev (a session
// with a rud-ev role; "Access denied" otherwise).
#pragma once

#include "apps/rud-ev/controllers/base/app_controller.h"
#include "toolkit/value.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

class ScorecardController : public AppController {
 public:
  using AppController::AppController;

  toolkit::Value GetData(wefta::WebContext& k);
  toolkit::Value GetData2(wefta::WebContext& k);

  WEFTA_CONTROLLER(ScorecardController, AppController, (GetData)(GetData2))
};

}  // namespace rudev::controllers
