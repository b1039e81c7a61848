// The tasks of the life-cycle grid: read one, list them, remove one, add one per selected cell (or in
// place of an edited task), move one (the page's copy in place of the old one), through the task core
// shared with web-cb (apps/shared/task_routes.h) over the application's "Task" collection of the page key.
#include <string>
#include <utility>

#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/controllers/task/task_controller.h"
#include "apps/duv-ev/models/agenda.h"
#include "apps/shared/task_routes.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace task_request {
struct TaskMoveRequest {
  duvev::TaskModel Data;
  std::string Key;
};
PXQ_RECORD(controllers, TaskMoveRequest, (Data)(Key))
}  // namespace task_request

namespace {

using toolkit::Value;

appshared::tasks::TaskSite<duvev::TaskModel> DuvEvTasks(const std::shared_ptr<BaseController>& base) {
  appshared::tasks::TaskSite<duvev::TaskModel> s;
  appshared::tasks::UseBaseController(s, base, "INITIATIVE");
  s.Place = [base](wefta::WebContext& k, const std::string& key,
                   bool write) -> std::pair<appshared::tasks::TaskPlace, toolkit::Error> {
    appshared::tasks::TaskPlace p;
    const std::string pageKey = base->PageKey(k).value_or(key);
    if (write) {
      auto [table, terr] = base->AppTableNameForWrite(pageKey, "Task");
      if (terr) return {p, terr};
      p.Table = table;
    } else {
      p.Table = base->AppTableName(pageKey, "Task");
    }
    auto [conn, cerr] = base->PrepareConnection();
    if (cerr) return {p, cerr};
    p.Conn = conn;
    p.Close = true;
    p.Pooling = base->Ctx ? base->Ctx->Pooling() : false;
    return {p, toolkit::Error()};
  };
  s.UserText = [base](const std::string& text) { return base->UserMessage(text); };
  s.DecodeMove = [](wefta::WebContext& k, duvev::TaskModel* task, std::string* key) {
    task_request::TaskMoveRequest req;
    toolkit::Error err = k.GetPayload(&req);
    *task = std::move(req.Data);
    *key = req.Key;
    return err;
  };
  return s;
}

}  // namespace

Value TaskController::Get(wefta::WebContext& k) {
  return AvoidPanic([&]() { return appshared::tasks::GetTask(DuvEvTasks(Base), k); });
}

Value TaskController::GetList(wefta::WebContext& k) {
  return AvoidPanic([&]() { return appshared::tasks::ListTasks(DuvEvTasks(Base), k); });
}

Value TaskController::Remove(wefta::WebContext& k) {
  return AvoidPanic([&]() { return appshared::tasks::RemoveTask(DuvEvTasks(Base), k); });
}

Value TaskController::Save(wefta::WebContext& k) {
  return AvoidPanic([&]() { return appshared::tasks::SaveTasks(DuvEvTasks(Base), k); });
}

Value TaskController::MoveUpdate(wefta::WebContext& k) {
  return AvoidPanic([&]() { return appshared::tasks::MoveTask(DuvEvTasks(Base), k); });
}

}  // namespace duvev::controllers
