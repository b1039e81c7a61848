// AdoptionModuleController: the routes under /duv-ev/adoptionmodule/, the adoption tracking of a hosted
// application's key-enabler initiatives country by country (sources in adoption/):
//   GetData   the tracked initiatives the user may see, narrowed by a geography selector ("ALL",
//             "GLOBAL", "COUNTRY") and an optional country, each with the latest status of its metrics;
//   SaveExcel the same list of every tracked initiative as a workbook in the download folder (needs
//             "ADOPTIONMODULE" read or owned).
// Every route takes a JSON body with the page key `Key` and answers a ResultInfo.
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include "apps/duv-ev/controllers/app_controller.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace duvev::controllers {

class AdoptionModuleController : public AppController {
 public:
  using AppController::AppController;

  // {Geography, Country, Key}: {"Sources": rows, "OwnedInitiative": ids, "IsApplyingOwnedFeature"}.
  toolkit::Value GetData(wefta::WebContext& k);
  // {Geography, Country, Key}: the name of the workbook written ("Adoption Module <stamp>.xlsx").
  toolkit::Value SaveExcel(wefta::WebContext& k);

  WEFTA_CONTROLLER(AdoptionModuleController, AppController, (GetData)(SaveExcel))
};

}  // namespace duvev::controllers
