// PXQSponsorController: the routes under /web-cb/pxqsponsor/, the sponsor master of "PXQSponsor" (one
// name per record; delete only sets a flag): the page, a blank record, the list by deletion flag, one
// sponsor, create or rename, and delete (appshared::sponsor). Save needs Create on "PXQSPONSOR" for a
// new sponsor and Update for a rename, Delete needs Delete; a refusal answers "Access denied" and writes
// neither record nor audit row. Each change is audited (module "PXQ Sponsor") once it is stored. Sponsor
// ids are 24 hexadecimal digits; another text is refused naming the field.
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include "apps/web-cb/controllers/base/app_controller.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace webcb::controllers {

class PXQSponsorController : public AppController {
 public:
  using AppController::AppController;

  // The page in "_layout-v2.html" with the standard include files and "pxqsponsor/form.html", audited;
  // page data the rights maps {"PXQSponsor", "Scorecard", "Initiative"}.
  toolkit::Value Default(wefta::WebContext& k);
  // A blank sponsor (fresh id), not stored.
  toolkit::Value GetPrototype(wefta::WebContext& k);
  // {IsDeleted}: the deleted (true) or active (false, absent) sponsors by name; null when the read fails.
  toolkit::Value GetData(wefta::WebContext& k);
  // {SponsorId}: the sponsor of the id as a list of at most one (none for an empty id); null when the
  // read fails.
  toolkit::Value Get(wefta::WebContext& k);
  // {SponsorId, Name}: a new sponsor for an empty SponsorId, else renames it; null when none has the id.
  toolkit::Value Save(wefta::WebContext& k);
  // {SponsorID}: marks the sponsor deleted and answers it; null when none has the id.
  toolkit::Value Delete(wefta::WebContext& k);

  WEFTA_CONTROLLER(PXQSponsorController, AppController, (Default)(GetPrototype)(GetData)(Get)(Save)(Delete))
};

}  // namespace webcb::controllers
