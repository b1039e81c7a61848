// BusinessConfigController: the routes under /rud-ev/businessconfig/, the portfolio filter of the
// extract import: the page, the distinct portfolio names of the raw core-project rows
// ("RAW_CORE_PROJECT", column PORTFOLIO_NAME) beside the stored selection ("PortfolioFilter"), and the
// replacement of the stored selection.
//
// The data routes answer the Result envelope ("OK" with Data, "NOK" with the error's text). Rights on
// "RBCONF": the reads need Read, the save Update; a refusal is "Access denied" and nothing is stored.
// A save writes the posted objects first (each whole, keyed by its "_id", else "ID", "Id" or "id", else
// a new object id) and then removes the stored records the post does not hold, so a failure leaves the
// earlier selection in place beside what was written. Objects whose member names begin with "$" or
// hold NUL are refused before anything is written.
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include "apps/rud-ev/controllers/base/app_controller.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace rudev::controllers {

class BusinessConfigController : public AppController {
 public:
  using AppController::AppController;

  // The page (view businessconfig/default.html) with its 17 include files and the Previlege record
  // (every flag false).
  toolkit::Value Default(wefta::WebContext& k);
  // Data {"Master": [{"_id": {"PORTFOLIO_NAME": name}}, ...], "Detail": the stored selection records}.
  toolkit::Value GetAvailablePortfolio(wefta::WebContext& k);
  // Payload {"Data": [objects]}: the stored selection becomes those objects; Data true.
  toolkit::Value SavePortfolio(wefta::WebContext& k);

  WEFTA_CONTROLLER(BusinessConfigController, AppController, (Default)(GetAvailablePortfolio)(SavePortfolio))
};

}  // namespace rudev::controllers
