// TaskController: the routes under /web-cb/task/, the enabler tasks of the grid of life-cycle stages by
// scorecard categories and business drivers (collection "Task"), through the task core shared with
// duv-ev (apps/shared/task_routes.h). Requests and answers carry a task under its field names ("Id",
// "Name", ..., "Country").
//   Get         {Id} -> ResultInfo, the stored task, or a blank one with a fresh id (not stored)
//   GetList     {} -> ResultInfo, every task (the task panel's list)
//   Remove      {Id} -> ResultInfo; the received id on standard output. Delete right.
//   Save        {Mode, Id, Name, Owner, Statement, Description, IsGlobal, Region, Country, Map}: one new
//               task per cell {LifeCycle, BusinessDriver, SCCategory} of "Map" ("BD6" makes a supporting
//               enabler, any other driver a key enabler); "edit" replaces the task "Id" by them (written
//               first, the old one removed after). Every cell, and in "edit" mode the id, is checked
//               before anything is stored. CreateResult. Create right ("edit": Update).
//   MoveUpdate  a whole task: stored under a fresh id, then the task of its "Id" removed; {"Res": "OK"},
//               or a failure ResultInfo (nothing stored for a body that does not decode). Update right.
// The rights are those of "INITIATIVE"; a refused write answers "Access denied" and changes nothing.
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include "apps/web-cb/controllers/base/app_controller.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace webcb::controllers {

class TaskController : public AppController {
 public:
  using AppController::AppController;

  toolkit::Value Get(wefta::WebContext& k);
  toolkit::Value GetList(wefta::WebContext& k);
  toolkit::Value Remove(wefta::WebContext& k);
  toolkit::Value Save(wefta::WebContext& k);
  toolkit::Value MoveUpdate(wefta::WebContext& k);

  WEFTA_CONTROLLER(TaskController, AppController, (Get)(GetList)(Remove)(Save)(MoveUpdate))
};

}  // namespace webcb::controllers
