// rud-ev's enabler tasks over the task core shared with web-cb and duv-ev, on the application's "Task"
// collection, with the save's audit records of each cell.
#include <memory>
#include <string>
#include <utility>

#include "apps/rud-ev/controllers/task/task_controller.h"
#include "apps/rud-ev/models/masters.h"
#include "apps/shared/task_routes.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace {

using toolkit::Value;

constexpr const char* kTaskTable = "Task";
constexpr const char* kTaskAccess = "RBSCORECARD";

appshared::tasks::TaskSite<rudev::TaskModel> RudevTasks(const std::shared_ptr<BaseController>& base) {
  namespace tasks = appshared::tasks;
  tasks::TaskSite<rudev::TaskModel> s;
  tasks::UseBaseController(s, base, kTaskAccess);
  tasks::UseContextTasks(s, base, kTaskTable);
  // Nine records per cell, each with an empty old value; the type is the one posted.
  s.AuditCell = [base](wefta::WebContext& k, const tasks::TaskSaveRequest& req, const tasks::TaskCell& cell) {
    const std::pair<const char*, std::string> changes[] = {
        {"LifeCycleId", cell.LifeCycle}, {"BusinessDriverId", cell.BusinessDriver},
        {"Name", req.Name},              {"Owner", req.Owner},
        {"Statement", req.Statement},    {"Description", req.Description},
        {"TaskType", req.TaskType},      {"IsGlobal", req.IsGlobal ? "true" : "false"},
        {"SCCategory", cell.SCCategory}};
    for (const auto& [what, value] : changes) base->Action(k, "Dashboard", "Save Task", what, "", value, "", "");
  };
  return s;
}

}  // namespace

Value TaskController::Remove(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() { return appshared::tasks::RemoveTask(RudevTasks(Base), k); });
}

Value TaskController::Save(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() { return appshared::tasks::SaveTasks(RudevTasks(Base), k); });
}

Value TaskController::MoveUpdate(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() { return appshared::tasks::MoveTask(RudevTasks(Base), k); });
}

}  // namespace rudev::controllers
