// RegionController: the routes under /duv-ev/region/, the region master of a hosted application (one
// record per country in the application's "Region" collection): its page, a blank record, the
// listing, a fixed read, saving and removal. Removal only marks a record (IsDeleted); marked records
// stay in every listing. Saving and removal need the rights Create/Update and Delete on
// "CONFIGURATION" and a page key that opens.
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include "apps/duv-ev/controllers/base/app_controller.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace duvev::controllers {

class RegionController : public AppController {
 public:
  using AppController::AppController;

  // The page in "_layout_dedicated.html" with "shared/sidebar.html"; no view data.
  toolkit::Value Default(wefta::WebContext& k);
  // A new region record for the page's form.
  toolkit::Value GetPrototype(wefta::WebContext& k);
  // {Key}: every record of the application, marked ones included.
  toolkit::Value GetData(wefta::WebContext& k);
  // {Key}: the records whose "_id" is the text "580649eae079bb325cd36179" (at most one).
  toolkit::Value Get(wefta::WebContext& k);
  // {RegionId, Major_Region, Region, Country, CountryCode, Key}: a new record for an empty RegionId,
  // otherwise the four texts of the stored record; nothing for an id that names no record.
  toolkit::Value Save(wefta::WebContext& k);
  // {RegionId, Key}: marks the record as removed and answers it.
  toolkit::Value Delete(wefta::WebContext& k);

  WEFTA_CONTROLLER(RegionController, AppController, (Default)(GetPrototype)(GetData)(Get)(Save)(Delete))
};

}  // namespace duvev::controllers
