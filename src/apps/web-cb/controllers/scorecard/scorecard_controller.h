// ScorecardController: the routes under /web-cb/scorecard/.
//
// GetData answers the scorecard grid of one scorecard year for one geography: every category of the
// year (ascending "seq") with its key metrics filled twice by the figure computation
// (scorecard_figures.h), once for the selected geography ("BusinessMetric") and once for the whole bank
// ("BusinessMetricMBR"), with one entry per region column and per country column. GetSCDataName lists
// the year's categories by number, code and name. Both only read and need only an active session.
//
// The configuration routes (scorecard_config.cpp) change the year's categories and the category master
// and need the SCORECARD update right ("Access denied" otherwise, before anything is read or written):
// SaveBusinessMetrics, SaveOrderData, SaveBD1 and SavePosition. The operations they share with other
// modules, the summary-driver rebuild and the copy of a published value row, are in scorecard_config.h.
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

  // Payload `Id` (the category), `SCYear` and `BusinessMetric` (the category's whole metric list in the
  // wished order; a metric without `Id` is new): stores the list in the year's category with one audit
  // entry per changed, added and removed field, gives new metrics "BM" ids from the counter
  // "businessmetric" and twelve staged not-available rows for each region-master row and the whole
  // bank, then answers the summary-driver rebuild of the year.
  toolkit::Value SaveBusinessMetrics(wefta::WebContext& k);
  // Payload `SCYear` and `NewOrder` (`SectionIndex`, `DataPoint`, `OrderIndex`): the metrics' display
  // positions inside the year's categories (by `Seq`); answers every category of the year after it.
  toolkit::Value SaveOrderData(wefta::WebContext& k);
  // Payload `BusinessDriver` (`Id`, `Description`): the master category's description.
  toolkit::Value SaveBD1(wefta::WebContext& k);
  // Payload `BusinessDriver` (`Id`, the metrics' `BDId` by position) and `SCYear`: the master category's
  // business drivers of its metrics ("empty" or "" clears one), then the year's summary-driver rebuild.
  toolkit::Value SavePosition(wefta::WebContext& k);

  WEFTA_CONTROLLER(ScorecardController, AppController,
                   (GetData)(GetSCDataName)(SaveBusinessMetrics)(SaveOrderData)(SaveBD1)(SavePosition))
};

}  // namespace webcb::controllers
