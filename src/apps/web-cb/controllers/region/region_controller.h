// RegionController: the routes under /web-cb/region/, the geography master of "Region" (one record per
// country with its region and major region): the page, a blank record, the list (deleted records
// included), one record, save and soft delete. Records are answered under their field names (`Id`,
// `IsDeleted`). Save needs Update and Delete needs Delete on "APPCONFIG"; a refusal answers "Access
// denied" and writes nothing. A region to change that is not found is answered with null.
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include "apps/web-cb/controllers/base/app_controller.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace webcb::controllers {

class RegionController : public AppController {
 public:
  using AppController::AppController;

  // Dedicated form; page data {"CanSave", "CanDelete"}.
  toolkit::Value Default(wefta::WebContext& k);
  toolkit::Value GetPrototype(wefta::WebContext& k);
  // Any JSON object: every record in stored order; null when the read fails.
  toolkit::Value GetData(wefta::WebContext& k);
  // {RegionId}: the region of that id as a list of at most one (empty without an id).
  toolkit::Value Get(wefta::WebContext& k);
  // {RegionId, Major_Region, Region, Country, CountryCode}: an empty RegionId makes a new region; an
  // update keeps the record's id and deletion flag.
  toolkit::Value Save(wefta::WebContext& k);
  // {RegionId}: sets IsDeleted and answers the stored record.
  toolkit::Value Delete(wefta::WebContext& k);

  WEFTA_CONTROLLER(RegionController, AppController, (Default)(GetPrototype)(GetData)(Get)(Save)(Delete))
};

}  // namespace webcb::controllers
