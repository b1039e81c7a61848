// The tasks of the life-cycle grid: read one, remove one, add one per selected cell (or in place of an
// edited task), move one (the page's copy in place of the old one). Replacements are written before the
// task they replace is removed, so a failure never loses a task.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/controllers/task/task_controller.h"
#include "apps/duv-ev/helper/result.h"
#include "apps/duv-ev/models/agenda.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace task_request {
struct TaskGetRequest {
  toolkit::ObjectId Id;
  std::string Key;
};
PXQ_RECORD(controllers, TaskGetRequest, (Id)(Key))

struct TaskRemoveRequest {
  std::string Id;
  std::string Key;
};
PXQ_RECORD(controllers, TaskRemoveRequest, (Id)(Key))

struct TaskSaveRequest {
  std::string Mode;
  std::string Id;
  std::string LifeCycleId;
  std::string BusinessDriverId;
  std::string Name;
  std::string Owner;
  std::string Statement;
  std::string Description;
  std::string TaskType;
  std::string SCCategory;
  bool IsGlobal = false;
  std::vector<std::string> Region;
  std::vector<std::string> Country;
  toolkit::Value Map;
  std::string Key;
};
PXQ_RECORD(controllers, TaskSaveRequest,
           (Mode)(Id)(LifeCycleId)(BusinessDriverId)(Name)(Owner)(Statement)(Description)(TaskType)(SCCategory)
           (IsGlobal)(Region)(Country)(Map)(Key))

struct TaskMoveRequest {
  duvev::TaskModel Data;
  std::string Key;
};
PXQ_RECORD(controllers, TaskMoveRequest, (Data)(Key))
}  // namespace task_request

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// One selected cell of the grid.
struct TaskCell {
  std::string LifeCycle, BusinessDriver, SCCategory;
};

// The cells of "Map"; an error names the first cell that is not a record of three texts.
toolkit::Error TaskCells(const Value& map, std::vector<TaskCell>* cells) {
  if (map.IsAbsent() || map.IsNil()) return toolkit::Error();
  if (!map.IsList()) return toolkit::Error("\"Map\" must be a list of grid cells.");
  size_t n = 0;
  for (const auto& item : map.Items()) {
    ++n;
    if (!item.IsMap()) return toolkit::Error("Grid cell " + std::to_string(n) + " is not a record.");
    const M cell = item.AsM();
    TaskCell c;
    for (auto [key, out] : {std::pair{"LifeCycle", &c.LifeCycle}, std::pair{"BusinessDriver", &c.BusinessDriver},
                            std::pair{"SCCategory", &c.SCCategory}}) {
      const Value* v = cell.Find(key);
      if (!v || !v->IsString())
        return toolkit::Error("Grid cell " + std::to_string(n) + " has no text \"" + key + "\".");
      *out = v->Str();
    }
    cells->push_back(std::move(c));
  }
  return toolkit::Error();
}

toolkit::Error TaskStore(const dalven::ConnectionPtr& conn, const std::string& table, duvev::TaskModel& task) {
  auto q = conn->NewQuery()->From(table)->SetConfig("multiexec", Value(true))->Save();
  toolkit::Error err = q->Exec(M{{"data", Value(&task)}});
  q->Close();
  return err;
}

toolkit::Error TaskDelete(const BaseController& base, const dalven::ConnectionPtr& conn, const std::string& table,
                          const toolkit::ObjectId& id) {
  auto q = conn->NewQuery()
               ->From(table)
               ->SetConfig("pooling", Value(base.Ctx ? base.Ctx->Pooling() : false))
               ->Where(dalven::Eq("_id", Value(id)))
               ->Delete();
  toolkit::Error err = q->Exec(M());
  q->Close();
  return err;
}

toolkit::Time TaskNow() { return toolkit::Time::UnixMilli(toolkit::Time::Now().UnixMilliSec()); }

}  // namespace

Value TaskController::Get(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    task_request::TaskGetRequest req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    duvev::TaskModel task = duvev::NewTaskModel();
    const std::string table = Base->AppTableName(Base->PageKey(k).value_or(req.Key), "Task");
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return Value(Base->ErrorResultInfo(cerr.Text()));
    ConnectionCloser closer{conn};
    std::vector<duvev::TaskModel> found;
    if (auto err = ReadAll(conn->NewQuery()->From(table)->Where(dalven::Eq("_id", Value(req.Id)))->Take(1), &found))
      return Value(Base->ErrorResultInfo(err.Text()));
    if (!found.empty()) task = std::move(found.front());
    auto [m, merr] = toolkit::ToM(Value(&task));
    if (merr) return Value(Base->ErrorResultInfo(merr.Text()));
    return Value(Base->SetResultInfo(false, "", Value(m)));
  });
}

Value TaskController::GetList(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    task_request::TaskGetRequest req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return Value(Base->ErrorResultInfo(cerr.Text()));
    ConnectionCloser closer{conn};
    std::vector<duvev::TaskModel> tasks;
    if (auto err = ReadAll(conn->NewQuery()->From(Base->AppTableName(Base->PageKey(k).value_or(req.Key), "Task")), &tasks))
      return Value(Base->ErrorResultInfo(err.Text()));
    List out;
    out.reserve(tasks.size());
    for (auto& t : tasks) {
      auto [m, merr] = toolkit::ToM(Value(&t));
      if (merr) return Value(Base->ErrorResultInfo(merr.Text()));
      out.push_back(Value(m));
    }
    return Value(Base->SetResultInfo(false, "", Value(std::move(out))));
  });
}

Value TaskController::Remove(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    task_request::TaskRemoveRequest req;
    toolkit::Error rerr = k.GetPayload(&req);
    std::printf("%s\n", req.Id.c_str());
    std::fflush(stdout);
    if (rerr) return Value(Base->ErrorResultInfo(rerr.Text()));
    auto gate = Base->RequireRight(k, "INITIATIVE", Right::Delete);
    if (!gate) return gate.Answer;
    toolkit::ObjectId id;
    if (!toolkit::ObjectId::FromHex(req.Id, &id)) return Value(Base->ErrorResultInfo("The task id is not 24 hexadecimal digits."));
    auto [table, terr] = Base->AppTableNameForWrite(Base->PageKey(k).value_or(req.Key), "Task");
    if (terr) return Value(Base->ErrorResultInfo(terr.Text()));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return Value(Base->ErrorResultInfo(cerr.Text()));
    ConnectionCloser closer{conn};
    if (auto err = TaskDelete(*Base, conn, table, id)) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", Value()));
  });
}

Value TaskController::Save(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    task_request::TaskSaveRequest req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text(), Value(std::string())));
    const bool edit = req.Mode == "edit";
    auto gate = Base->RequireRight(k, "INITIATIVE", edit ? Right::Update : Right::Create);
    if (!gate) return gate.Answer;
    std::vector<TaskCell> cells;
    if (auto err = TaskCells(req.Map, &cells)) return Value(Base->ErrorResultInfo(err.Text(), Value(std::string())));
    toolkit::ObjectId replaced;
    if (edit && !cells.empty() && !toolkit::ObjectId::FromHex(req.Id, &replaced))
      return Value(Base->ErrorResultInfo("The id of the task to replace is not 24 hexadecimal digits.", Value(std::string())));
    auto [table, terr] = Base->AppTableNameForWrite(Base->PageKey(k).value_or(req.Key), "Task");
    if (terr) return Value(Base->ErrorResultInfo(terr.Text(), Value(std::string())));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return Value(Base->ErrorResultInfo(cerr.Text(), Value(std::string())));
    ConnectionCloser closer{conn};
    for (const auto& cell : cells) {
      duvev::TaskModel task = duvev::NewTaskModel();
      task.LifeCycleId = cell.LifeCycle;
      task.BusinessDriverId = cell.BusinessDriver;
      task.Name = req.Name;
      task.Owner = req.Owner;
      task.Statement = req.Statement;
      task.Description = req.Description;
      task.DateCreated = TaskNow();
      task.IsGlobal = req.IsGlobal;
      task.Region = req.Region;
      task.Country = req.Country;
      task.SCCategory = cell.SCCategory;
      task.TaskType = task.BusinessDriverId == "BD6" ? "SupportingEnablers" : "KeyEnablers";
      if (auto err = TaskStore(conn, table, task)) return Value(Base->ErrorResultInfo(err.Text(), Value(std::string())));
    }
    if (edit && !cells.empty())
      if (auto err = TaskDelete(*Base, conn, table, replaced))
        return Value(duvev::helper::CreateResult(false, Value(), "The new tasks are stored; the old task could not be removed: " + Base->UserMessage(err.Text())));
    return Value(duvev::helper::CreateResult(true, Value(), ""));
  });
}

Value TaskController::MoveUpdate(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    task_request::TaskMoveRequest req;
    if (auto err = k.GetPayload(&req)) Base->WriteLog(Value(err.Text()));
    std::printf("%s\n", toolkit::Jsonify(Value(&req)).c_str());
    std::fflush(stdout);
    auto gate = Base->RequireRight(k, "INITIATIVE", Right::Update);
    if (!gate) return gate.Answer;
    auto [table, terr] = Base->AppTableNameForWrite(Base->PageKey(k).value_or(req.Key), "Task");
    if (terr) return Value(Base->ErrorResultInfo(terr.Text()));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) {
      Base->WriteLog(Value(cerr.Text()));
      return Value(Base->ErrorResultInfo(cerr.Text()));
    }
    ConnectionCloser closer{conn};
    const toolkit::ObjectId old = req.Data.Id;
    req.Data.Id = toolkit::ObjectId::New();
    if (auto err = TaskStore(conn, table, req.Data)) {
      Base->WriteLog(Value(err.Text()));
      return Value(Base->ErrorResultInfo(err.Text()));
    }
    if (!old.IsZero())
      if (auto err = TaskDelete(*Base, conn, table, old)) {
        Base->WriteLog(Value(err.Text()));
        return Value(Base->ErrorResultInfo("The task was copied; the old one could not be removed: " + err.Text()));
      }
    return Value(M{{"Res", "OK"}});
  });
}

}  // namespace duvev::controllers
