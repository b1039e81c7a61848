// ScorecardDetailController: the routes under /web-cb/scorecarddetail/ (the month-by-month detail
// scorecard kept in "ScorecardDetailCategory" and "ScorecardDetail").
//
// GetData lists a scorecard's detail categories (ascending "seq") with their rows for one geography,
// each row with its year-to-date value and status; GetDataSync gathers one key metric's monthly figures
// from the value rows, keyed like a detail row's fields; Save stores edited rows and carries a row's
// definition over to the rows of the same metric in the other geographies. The reads answer JSON null
// when any read fails; Save needs the SCORECARD update right.
#pragma once

#include "apps/web-cb/controllers/base/app_controller.h"
#include "toolkit/value.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

class ScorecardDetailController : public AppController {
 public:
  using AppController::AppController;

  // Payload `Region`, `Country`, `SCId`: the categories, each with its rows under "ListMetric".
  toolkit::Value GetData(wefta::WebContext& k);
  // Payload `Region`, `Country`, `BMId`, `DetailID`, `Year`: the available monthly figures.
  toolkit::Value GetDataSync(wefta::WebContext& k);
  // Payload `DataList`, the detail rows to store.
  toolkit::Value Save(wefta::WebContext& k);

  WEFTA_CONTROLLER(ScorecardDetailController, AppController, (GetData)(GetDataSync)(Save))
};

}  // namespace webcb::controllers
