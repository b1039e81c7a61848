// InitiativeOwnerController: the routes under /web-cb/initiativeowner/, the initiative owners of
// "InitiativeOwner" (a user of the access control by login id and full name, soft deleted): the page,
// a blank record, the candidates (the users of the roles flagged "ispartofinitiativeowner", without
// secrets), one owner, save and delete, each write with its audit row of the module "Initiative Owner".
//
// Save needs Create on "INITIATIVEOWNER" for a new owner and Update for a change, Delete needs Delete;
// a refusal answers "Access denied" and writes neither record nor audit row. Owner ids are 24
// hexadecimal digits; another text is refused naming the field.
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include "apps/web-cb/controllers/base/app_controller.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace webcb::controllers {

class InitiativeOwnerController : public AppController {
 public:
  using AppController::AppController;

  // The page in "_layout-v2.html" with the standard include files, audited; page data the rights maps
  // {"InitiativeOwner", "Scorecard", "Initiative"}.
  toolkit::Value Default(wefta::WebContext& k);
  toolkit::Value GetPrototype(wefta::WebContext& k);
  // Any JSON object: the candidate users of the access-control database; null when a read fails.
  toolkit::Value GetData(wefta::WebContext& k);
  // {InitiativeOwnerID}: the owner of that id as a list of at most one; without an id every owner by
  // name, deleted ones included (the page's list); null when the read fails.
  toolkit::Value Get(wefta::WebContext& k);
  // {InitiativeOwnerID, Name}: Name is the chosen user's full name in the access-control database.
  toolkit::Value Save(wefta::WebContext& k);
  // {InitiativeOwnerID}: marks the owner deleted and answers it; null when none has the id.
  toolkit::Value Delete(wefta::WebContext& k);

  WEFTA_CONTROLLER(InitiativeOwnerController, AppController, (Default)(GetPrototype)(GetData)(Get)(Save)(Delete))
};

}  // namespace webcb::controllers
