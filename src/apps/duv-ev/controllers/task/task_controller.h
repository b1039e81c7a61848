// TaskController: the routes under /duv-ev/task/, the tasks of the grid of life-cycle stages by business
// drivers ("tb_<app>_Task"; sources in task/). Requests and answers carry a task under its field names
// ("Id", "Name", ..., "Country").
//   Get         {Id, Key} -> ResultInfo, the stored task, or a blank one with a new id (not stored)
//   GetList     {Key} -> ResultInfo, every task of the application (the grid's cards)
//   Remove      {Id, Key} -> ResultInfo; the received id on standard output. Delete right.
//   Save        {Mode, Id, Name, Owner, Statement, Description, IsGlobal, Region, Country, Map, Key}:
//               one new task per cell {LifeCycle, BusinessDriver, SCCategory} of "Map" ("BD6" makes a
//               supporting enabler, any other driver a key enabler); "edit" replaces the task "Id" by
//               them (written first, the old one removed after). Every cell, and in "edit" mode the id,
//               is checked before anything is stored. CreateResult. Create right ("edit": Update).
//   MoveUpdate  {Data: a task, Key}: the page's copy under a new id, then the old task removed;
//               {"Res": "OK"}, or a failure ResultInfo that leaves the old task. Update right.
// The rights are those of "INITIATIVE"; a refused write answers "Access denied" and changes nothing.
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include "apps/duv-ev/controllers/base/app_controller.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace duvev::controllers {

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

}  // namespace duvev::controllers
