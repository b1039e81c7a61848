// web-cb's enabler tasks over the task core shared with duv-ev, on the application's "Task" collection.
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "apps/shared/avoid_panic.h"
#include "apps/shared/task_routes.h"
#include "apps/web-cb/controllers/task/task_controller.h"
#include "apps/web-cb/models/initiative.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

namespace {

using toolkit::Value;

constexpr const char* kTaskTable = "Task";
constexpr const char* kTaskAccess = "INITIATIVE";

appshared::tasks::TaskSite<TaskModel> WebCbTasks(const std::shared_ptr<BaseController>& base) {
  appshared::tasks::TaskSite<TaskModel> s;
  appshared::tasks::UseBaseController(s, base, kTaskAccess);
  appshared::tasks::UseContextTasks(s, base, kTaskTable);
  return s;
}

}  // namespace

Value TaskController::Get(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() { return appshared::tasks::GetTask(WebCbTasks(Base), k); });
}

Value TaskController::GetList(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() { return appshared::tasks::ListTasks(WebCbTasks(Base), k); });
}

Value TaskController::Remove(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() { return appshared::tasks::RemoveTask(WebCbTasks(Base), k); });
}

Value TaskController::Save(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() { return appshared::tasks::SaveTasks(WebCbTasks(Base), k); });
}

Value TaskController::MoveUpdate(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() { return appshared::tasks::MoveTask(WebCbTasks(Base), k); });
}

}  // namespace webcb::controllers
