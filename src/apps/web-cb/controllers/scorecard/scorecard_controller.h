// ScorecardController: the routes under /web-cb/scorecard/.
//
// GetData answers the scorecard grid of one scorecard year for one geography: every category of the
// year (ascending "seq") with its key metrics filled twice by the figure computation
// (scorecard_figures.h), once for the selected geography ("BusinessMetric") and once for the whole bank
// ("BusinessMetricMBR"), with one entry per region column and per country column. GetSCDataName lists
// the year's categories by number, code and name. Both only read and need only an active session.
#pragma once

#include "apps/web-cb/controllers/base/app_controller.h"
#include "toolkit/value.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

class ScorecardController : public AppController {
 public:
  using AppController::AppController;

  // Payload `Region`, `Country` (texts) and `SCYear` (integer): the grid entries; an empty list when
  // the year has no categories.
  toolkit::Value GetData(wefta::WebContext& k);
  // Payload `SCYear`: the year's categories in stored order with `Id`, `Idx` and `Name` only.
  toolkit::Value GetSCDataName(wefta::WebContext& k);

  WEFTA_CONTROLLER(ScorecardController, AppController, (GetData)(GetSCDataName))
};

}  // namespace webcb::controllers
