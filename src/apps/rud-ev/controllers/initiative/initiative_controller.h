// InitiativeController: the routes under /rud-ev/initiative/, the initiative register. Its handlers are declared here and
// defined in the files of this folder.
#pragma once

#include "apps/rud-ev/controllers/base/app_controller.h"
#include "apps/rud-ev/models/initiative.h"

namespace rudev::controllers {

class InitiativeController : public AppController {
 public:
  using AppController::AppController;

  // After a save has stored `r`: copies its content onto the other documents of its InitiativeID (each
  // keeping its id and placement) and leaves `r` with the last one's (initiative/remap.h). The caller
  // holds the appshared::InitiativeLock of r.InitiativeID.
  void reMappingInitiative(InitiativeModel& r) const;
  // After a save has stored `r`: rebuilds the "MasterTask" rows of its program name from its milestones
  // over a connection of its own. A failure leaves the rows as they were; it is not the save's.
  void reMapMilestones(const InitiativeModel& r) const;

  // /rud-ev/initiative/save: stores the initiative form, one document per classification row, in the
  // form's mode ("new", "copyclone", "edit", any other as "new"), with its change log and tracker row
  // (initiative_save.cpp).
  toolkit::Value Save(wefta::WebContext& k);

  WEFTA_CONTROLLER(InitiativeController, AppController, (Save))
};

}  // namespace rudev::controllers
