// TaskController: the routes under /rud-ev/task/, the enabler tasks of the scorecard's grid of life
// cycles by business drivers and scorecard categories (collection "Task"), through the task core
// shared with web-cb and duv-ev (apps/shared/task_routes.h).
//   Remove      {Id} -> ResultInfo; the received id on standard output. An unknown well-formed id
//               succeeds; an id that is not 24 hexadecimal digits is refused. Delete right.
//   Save        {Mode, Id, Name, Owner, Statement, Description, TaskType, IsGlobal, Region, Country, Map}:
//               one new task per cell {LifeCycle, BusinessDriver, SCCategory} of "Map" ("BD6" makes a
//               supporting enabler, any other driver a key enabler) with nine "Dashboard" / "Save Task"
//               audit records per cell; "edit" replaces the task "Id" by them (written first, the old one
//               removed after). Every cell, and in "edit" mode the id, is checked before anything is
//               stored or audited. CreateResult. Create right ("edit": Update).
//   MoveUpdate  a whole task: stored under a fresh id, then the task of its "Id" removed; {"Res": "OK"},
//               or a failure ResultInfo when either write fails. Update right.
//   GetById     {Id} -> ResultInfo, Data the stored task of that id (its record's JSON form), or "No data
//               found"; an id that is not 24 hexadecimal digits is refused. Any rud-ev user (the search
//               lists tasks to every one); a session without a rud-ev role is answered "Access denied".
// The write rights are those of "RBSCORECARD"; a refused write answers "Access denied" and changes
// nothing.
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include "apps/rud-ev/controllers/base/app_controller.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace rudev::controllers {

class TaskController : public AppController {
 public:
  using AppController::AppController;

  toolkit::Value Remove(wefta::WebContext& k);
  toolkit::Value Save(wefta::WebContext& k);
  toolkit::Value MoveUpdate(wefta::WebContext& k);
  toolkit::Value GetById(wefta::WebContext& k);

  WEFTA_CONTROLLER(TaskController, AppController, (Remove)(Save)(MoveUpdate)(GetById))
};

}  // namespace rudev::controllers
