// PXQSponsorController: the routes under /duv-ev/pxqsponsor/, the sponsor master of a hosted application
// (its "PXQSponsor" collection; sources in sponsor/): the page, a blank record, the live or deleted
// sponsors by name, one sponsor, creating or renaming, and deleting (a flag only: no sponsor is ever
// removed). Creating needs the "PXQSPONSOR" right Create, renaming Update, deleting Delete, and a page
// key that opens; each change is audited once it is written.
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include <string>
#include <vector>

#include "apps/duv-ev/controllers/base/app_controller.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace duvev::controllers {

// The sponsor page's include files: the sponsor's form and "pxqsponsor/_page.html" (the template
// "pxqsponsor-page"), which the sponsor page and the router's sponsor page both show.
const std::vector<std::string>& SponsorPageIncludes();

class PXQSponsorController : public AppController {
 public:
  using AppController::AppController;

  // The page in "_layout-v2.html"; view data {"PXQSponsor", "Scorecard", "Initiative"}: the rights maps,
  // and "Root": whether the user administers the application.
  toolkit::Value Default(wefta::WebContext& k);
  // A blank sponsor (fresh id), not stored.
  toolkit::Value GetPrototype(wefta::WebContext& k);
  // {IsDeleted, Key}: the live (or deleted) sponsors, by name in byte order.
  toolkit::Value GetData(wefta::WebContext& k);
  // {Key}: the first live sponsor in the order of GetData; Data null when there is none.
  toolkit::Value Get(wefta::WebContext& k);
  // {SponsorId, Name, Key}: a new sponsor for an empty SponsorId, else renames it.
  toolkit::Value Save(wefta::WebContext& k);
  // {SponsorID, Key}: marks the sponsor deleted and answers it.
  toolkit::Value Delete(wefta::WebContext& k);

  WEFTA_CONTROLLER(PXQSponsorController, AppController, (Default)(GetPrototype)(GetData)(Get)(Save)(Delete))
};

}  // namespace duvev::controllers
