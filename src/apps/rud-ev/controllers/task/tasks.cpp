// rud-ev's enabler tasks over the task core shared with web-cb and duv-ev, on the application's "Task"
// collection, with the save's audit records of each cell, and the read of one task by its id.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/task/task_controller.h"
#include "apps/rud-ev/models/masters.h"
#include "apps/shared/context_reads.h"
#include "apps/shared/task_routes.h"
#include "dalven/filter.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace rudev_tasks {
// The body of getbyid: the hexadecimal text of the task's object id.
struct TaskReadParam {
  std::string Id;
};
PXQ_RECORD(controllers, TaskReadParam, (Id))
}  // namespace rudev_tasks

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

Value TaskController::GetById(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    if (!Base->IsUser(k)) return Value(Base->ErrorResultInfo(kAccessDenied));
    rudev_tasks::TaskReadParam req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    toolkit::ObjectId id;
    if (!toolkit::ObjectId::FromHex(req.Id, &id))
      return Value(Base->ErrorResultInfo("The task id \"" + req.Id + "\" is not 24 hexadecimal digits."));
    std::vector<rudev::TaskModel> tasks;
    if (auto err = appshared::FindAllRows(Base->Ctx, rudev::TaskModel{}, toolkit::M{{"where", Value(dalven::Eq("_id", Value(id)))}}, &tasks))
      return Value(Base->ErrorResultInfo(err.Text()));
    if (tasks.empty()) return Value(Base->ErrorResultInfo("No data found"));
    return Value(Base->SetResultInfo(false, "Success", Value(tasks.front())));
  });
}

}  // namespace rudev::controllers
