// InitiativeController: the routes under /web-cb/initiative/ (the initiative register).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "apps/web-cb/controllers/base/app_controller.h"
#include "apps/web-cb/models/initiative.h"
#include "toolkit/error.h"
#include "toolkit/nullable_list.h"
#include "toolkit/value.h"

namespace webcb::controllers {

class InitiativeController : public AppController {
 public:
  using AppController::AppController;

  //   Save  multipart form of the editor -> CreateResult {"data": the last record, "success", "message"}
  //         (modes "new", "edit", "copyclone"; any other mode saves as "new" without field entries).
  // Without a session the guard's 307. Rights on "INITIATIVE": Create for every mode but "edit", which
  // needs Update, or Owned with the session's "fullname" one of the stored initiative's owners. The whole
  // form is checked before anything is stored; the records of the map rows are all written before an
  // edit removes the group's records that no row wrote; every save holds the initiative's lock.
  toolkit::Value Save(wefta::WebContext& k);

  // The attachments of the record with the object id (hexadecimal): the read's error when the read
  // fails, "Not found" when no record has that id.
  std::pair<toolkit::Error, toolkit::NullableList<Attachment>> attachmentChecker(const std::string& id) const;

  // The sibling copy: every stored record of r's InitiativeID takes r's shared content and keeps its own
  // id, mapping, key metrics, comments and deleted attachments (KeepSiblingFields), and is stored; r
  // ends holding the last sibling written. Fewer than two records: nothing changes. A failed read or
  // write prints "ERR : " and the error and the copy goes on with what it has.
  void reMappingInitiative(InitiativeModel& r) const;

  WEFTA_CONTROLLER(InitiativeController, AppController, (Save))
};

namespace initiative {

// The fields a sibling keeps in the sibling copy: its id, its mapping (SCCategory, LifeCycleId,
// SubLifeCycleId, BusinessDriverId, BusinessDriverImpact, Type, BusinessImpact), its key metrics, its
// comments and its deleted attachments; `to` also gets InitiativeType "KeyEnablers".
void KeepSiblingFields(const InitiativeModel& from, InitiativeModel* to);

}  // namespace initiative

}  // namespace webcb::controllers
