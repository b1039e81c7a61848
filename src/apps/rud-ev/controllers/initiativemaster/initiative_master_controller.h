// InitiativeMasterController: the routes under /rud-ev/initiativemaster/, the initiative master of the
// register ("Initiative"):
//   Default            the page (initiativemaster/default.html with "notification.html",
//                      "metric-upload.html", "clarity-upload.html", "initiativemaster/staticpage.html");
//                      audit "Open Initiative Master Page"; view data "InternalApp", "InternalAppList",
//                      "InitiativeMaster" (the rights of "RBCONF"), "UserRegion", "UserCountry"
//   GetData            -> Result, the grid rows (33 stored keys) the user's "RBCONF" rights let them see
//                      (master_scope.h); with {Page, PageSize, Sort, Desc, Filter}
//                      (apps/shared/grid_paging.h) one page of them as {"Rows", "Total", "Page",
//                      "PageSize"} in the Result's Data. Audit "Export Initiative Master to Excel".
//   GetReferenceNames  -> ResultInfo {"LifeCycles": {Id: Name}, "Drivers": {Id: Name}, "Categories":
//                      {parentid: parentname}, "Regions": {Country or CountryCode: Major_Region}}, the
//                      names the page shows in place of codes and the major region of each country
//   SaveData           one initiative record -> true: the 18 master fields set on the first stored
//                      record of its InitiativeID (every other stored key kept), one audit row each
//   DeleteData         {InitiativeID} -> Result "ok": every record of the id removed
//   GetDataXls         -> ResultInfo, the name of the workbook "Initiative Master <stamp>.xlsx" written
//                      into the download folder: one row per milestone of the initiatives the grid lists
// Write routes need Update ("savedata") or Delete ("deletedata") of "RBCONF" and answer "Access denied"
// in a Result "NOK" otherwise; they hold the initiative's lock (apps/shared/initiative_lock.h).
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include "apps/rud-ev/controllers/base/app_controller.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace rudev::controllers {

class InitiativeMasterController : public AppController {
 public:
  using AppController::AppController;

  toolkit::Value Default(wefta::WebContext& k);
  toolkit::Value GetData(wefta::WebContext& k);
  toolkit::Value GetReferenceNames(wefta::WebContext& k);
  toolkit::Value SaveData(wefta::WebContext& k);
  toolkit::Value DeleteData(wefta::WebContext& k);
  toolkit::Value GetDataXls(wefta::WebContext& k);

  // The clock of the export's file name (tests); none: the real clock.
  static void SetExportClock(toolkit::Time (*now)());

  WEFTA_CONTROLLER(InitiativeMasterController, AppController,
                   (Default)(GetData)(GetReferenceNames)(SaveData)(DeleteData)(GetDataXls))
};

}  // namespace rudev::controllers
