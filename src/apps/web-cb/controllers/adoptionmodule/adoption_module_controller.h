// AdoptionModuleController: the routes under /web-cb/adoptionmodule/, the adoption of tracked
// key-enabler initiatives country by country after their go-live:
//   Default    the module's page (adoptionmodule/default.html in "_layout-v2.html" with the standard
//              include files and the detail and analysis views); one audit row per visit;
//   GetData    {Geography, Country, FromData, ToData, From, To}: the tracked initiatives the user may
//              see in the geography, country and go-live period ("Mar-2019" months), each with the latest
//              status of its adoption metrics: {"Sources", "OwnedInitiative", "IsApplyingOwnedFeature"};
//              [] when the adoption-module rights neither read nor own;
//   SaveExcel  {Geography, Country}: every tracked initiative of the geography and country as a
//              workbook in the download folder; the file's name. Needs "ADOPTIONMODULE" read or owned.
// The list and the workbook are the business applications' shared adoption tracking
// (apps/shared/adoption_tracking.h) over "Initiative" and "MilestoneValue".
//
// Every route passes the session gate (without an active session: the gate's 307 with the failure
// envelope as its body). Threads: one object serves every request at once; it holds nothing but the
// shared base.
#pragma once

#include "apps/web-cb/controllers/base/app_controller.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace webcb::controllers {

class AdoptionModuleController : public AppController {
 public:
  using AppController::AppController;

  toolkit::Value Default(wefta::WebContext& k);
  toolkit::Value GetData(wefta::WebContext& k);
  toolkit::Value SaveExcel(wefta::WebContext& k);

  WEFTA_CONTROLLER(AdoptionModuleController, AppController, (Default)(GetData)(SaveExcel))
};

}  // namespace webcb::controllers
