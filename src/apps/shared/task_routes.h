// The enabler tasks of the life-cycle grid, one core for every business application that keeps them:
// read one (a blank task with a fresh id, never stored, when none has the id), list them, remove one,
// add one task per selected grid cell (or in place of an edited task) and move one (the page's copy
// under a fresh id in place of the old one).
//
// What differs between the applications comes in through a TaskSite: the session gate, the rights
// gate, where the tasks are stored for a request, the failure envelope in the application's words, the
// log, and how a move's body carries its task.
//
// The rules every application keeps:
//   - a save makes one new task per "Map" cell {LifeCycle, BusinessDriver, SCCategory} (non-empty texts
//     each), typed "SupportingEnablers" exactly for the driver "BD6", else "KeyEnablers"; the cell
//     fields and the type of the body are never stored;
//   - every cell, and in "edit" mode (exactly "edit", letter case counting) the id of the replaced task,
//     is checked before anything is stored;
//   - replacements are written before the task they replace is removed, once, after the last one: a
//     failure never loses the old task;
//   - every failure is answered (a failure ResultInfo, or CreateResult false for a failed removal after
//     the new tasks were stored); nothing stored is taken back.
//
// Threads: the routes hold no state of their own; the site's functions are called from request threads.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apps/shared/create_result.h"
#include "apps/shared/result_info.h"
#include "apps/shared/rights.h"
#include "apps/shared/store_reads.h"
#include "dalven/connection.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/error.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "toolkit/time.h"
#include "toolkit/value.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace appshared::tasks {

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

// The save's body; LifeCycleId, BusinessDriverId, TaskType and SCCategory are read and never used.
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

// One selected cell of the grid.
struct TaskCell {
  std::string LifeCycle, BusinessDriver, SCCategory;
};

// The most grid cells one save stores a task for (a life cycle, a business driver and a category
// each: the page's grid holds far fewer), and the most regions and countries one task names.
inline constexpr size_t kMaxTaskCells = 1000;
inline constexpr size_t kMaxTaskPlaces = 1000;

// The cells of "Map" (absent or null: none). The error names the first cell that is not a record of
// the three non-empty texts, and which of them it lacks; a list of more than kMaxTaskCells cells is
// refused whole.
toolkit::Error ReadTaskCells(const toolkit::Value& map, std::vector<TaskCell>* cells);

// "SupportingEnablers" when the driver is exactly "BD6", otherwise "KeyEnablers".
std::string TaskTypeOf(const std::string& businessDriverID);

// The time of a save, to the millisecond the store keeps.
toolkit::Time TaskNow();

// Where a request's tasks are: the connection (closed after the route when Close is set) and the
// collection.
struct TaskPlace {
  dalven::ConnectionPtr Conn;
  std::string Table;
  bool Pooling = false;
  bool Close = false;
};

// Removes every task whose "_id" is the id.
toolkit::Error DeleteTask(const TaskPlace& place, const toolkit::ObjectId& id);

// Stores the task as a whole record under its id (inserted, or replacing the one of that id).
template <class Task>
toolkit::Error StoreTask(const TaskPlace& place, Task& task) {
  auto q = place.Conn->NewQuery()->From(place.Table)->SetConfig("multiexec", toolkit::Value(true))->Save();
  toolkit::Error err = q->Exec(toolkit::M{{"data", toolkit::Value(&task)}});
  q->Close();
  return err;
}

template <class Task>
struct TaskSite {
  // The session gate; sets the JSON output. An answer when the request may not go on.
  std::function<std::optional<toolkit::Value>(wefta::WebContext&)> Enter;
  // The rights gate of a write: an answer ("Access denied") when the right is not held.
  std::function<std::optional<toolkit::Value>(wefta::WebContext&, Right)> Gate;
  // The store and collection of the request's tasks (the body's page key given); `write` for the
  // routes that change them. The error is answered as a failure.
  std::function<std::pair<TaskPlace, toolkit::Error>(wefta::WebContext&, const std::string& key, bool write)> Place;
  // The failure envelope with the text and data; the success envelope with data.
  std::function<ResultInfo(const std::string&, const toolkit::Value&)> Failure;
  std::function<ResultInfo(const toolkit::Value&)> Success;
  // A store's text in the words of the page (for CreateResult's message).
  std::function<std::string(const std::string&)> UserText;
  std::function<void(const toolkit::Value&)> WriteLog;
  // Decodes a move's body into the task and the page key, and prints what was received.
  std::function<toolkit::Error(wefta::WebContext&, Task*, std::string* key)> DecodeMove;
  // When set, the audit of one cell of a save, called for each cell in order after every cell and the
  // replaced id were checked, before that cell's task is stored. Unset: a save writes no audit.
  std::function<void(wefta::WebContext&, const TaskSaveRequest&, const TaskCell&)> AuditCell;
};

// Fills the site's session gate, rights gate (on the access id), envelopes and log from an application's
// base controller, whose LoadBase and RequireRight answer {Passed, Answer} and whose ErrorResultInfo,
// SetResultInfo and WriteLog make the envelopes and the log lines.
template <class Task, class Base>
void UseBaseController(TaskSite<Task>& s, std::shared_ptr<Base> base, std::string accessID) {
  s.Enter = [base](wefta::WebContext& k) -> std::optional<toolkit::Value> {
    auto guard = base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    return std::nullopt;
  };
  s.Gate = [base, accessID](wefta::WebContext& k, Right right) -> std::optional<toolkit::Value> {
    auto gate = base->RequireRight(k, accessID, right);
    if (!gate) return gate.Answer;
    return std::nullopt;
  };
  s.Failure = [base](const std::string& text, const toolkit::Value& data) { return base->ErrorResultInfo(text, data); };
  s.Success = [base](const toolkit::Value& data) { return base->SetResultInfo(false, "", data); };
  s.WriteLog = [base](const toolkit::Value& v) { base->WriteLog(v); };
}

// The site of an application that keeps its tasks in one collection of its shared data context
// (`base->Ctx`, "No connection" without one), answers store texts as they are and is posted the moved
// task itself.
template <class Task, class Base>
void UseContextTasks(TaskSite<Task>& s, std::shared_ptr<Base> base, std::string table) {
  s.Place = [base, table](wefta::WebContext&, const std::string&, bool) -> std::pair<TaskPlace, toolkit::Error> {
    TaskPlace p;
    if (!base->Ctx || !base->Ctx->Connection) return {p, toolkit::Error("No connection")};
    p.Conn = base->Ctx->Connection;
    p.Table = table;
    p.Pooling = base->Ctx->Pooling();
    return {p, toolkit::Error()};
  };
  s.UserText = [](const std::string& text) { return text; };
  s.DecodeMove = [](wefta::WebContext& k, Task* task, std::string*) { return k.GetPayload(task); };
}

namespace detail {

struct PlaceCloser {
  const TaskPlace& place;
  ~PlaceCloser() {
    if (place.Close && place.Conn) place.Conn->Close();
  }
};

template <class Task>
std::pair<toolkit::M, toolkit::Error> TaskMap(Task& task) {
  return toolkit::ToM(toolkit::Value(&task));
}

}  // namespace detail

// {Id, Key} -> ResultInfo with the task as a map of its field names; a blank task with a fresh id (not
// stored) when no task has the id.
template <class Task>
toolkit::Value GetTask(const TaskSite<Task>& site, wefta::WebContext& k) {
  if (auto refused = site.Enter(k)) return *refused;
  TaskGetRequest req;
  if (auto err = k.GetPayload(&req)) return toolkit::Value(site.Failure(err.Text(), {}));
  Task task;
  task.Id = toolkit::ObjectId::New();
  auto [place, perr] = site.Place(k, req.Key, false);
  if (perr) return toolkit::Value(site.Failure(perr.Text(), {}));
  detail::PlaceCloser closer{place};
  std::vector<Task> found;
  if (auto err = ReadAll(place.Conn->NewQuery()->From(place.Table)->Where(dalven::Eq("_id", toolkit::Value(req.Id)))->Take(1),
                         &found))
    return toolkit::Value(site.Failure(err.Text(), {}));
  if (!found.empty()) task = std::move(found.front());
  auto [m, merr] = detail::TaskMap(task);
  if (merr) return toolkit::Value(site.Failure(merr.Text(), {}));
  return toolkit::Value(site.Success(toolkit::Value(m)));
}

// {Key} -> ResultInfo with every task as a map of its field names, in the store's order.
template <class Task>
toolkit::Value ListTasks(const TaskSite<Task>& site, wefta::WebContext& k) {
  if (auto refused = site.Enter(k)) return *refused;
  TaskGetRequest req;
  if (auto err = k.GetPayload(&req)) return toolkit::Value(site.Failure(err.Text(), {}));
  auto [place, perr] = site.Place(k, req.Key, false);
  if (perr) return toolkit::Value(site.Failure(perr.Text(), {}));
  detail::PlaceCloser closer{place};
  std::vector<Task> tasks;
  if (auto err = ReadAll(place.Conn->NewQuery()->From(place.Table), &tasks)) return toolkit::Value(site.Failure(err.Text(), {}));
  toolkit::List out;
  out.reserve(tasks.size());
  for (auto& t : tasks) {
    auto [m, merr] = detail::TaskMap(t);
    if (merr) return toolkit::Value(site.Failure(merr.Text(), {}));
    out.push_back(toolkit::Value(m));
  }
  return toolkit::Value(site.Success(toolkit::Value(std::move(out))));
}

// {Id, Key} -> ResultInfo (Data null); the received id on standard output. Delete right. An unknown id
// removes nothing and succeeds; an id that is not 24 hexadecimal digits is refused.
template <class Task>
toolkit::Value RemoveTask(const TaskSite<Task>& site, wefta::WebContext& k) {
  if (auto refused = site.Enter(k)) return *refused;
  TaskRemoveRequest req;
  toolkit::Error rerr = k.GetPayload(&req);
  std::printf("%s\n", req.Id.c_str());
  std::fflush(stdout);
  if (rerr) return toolkit::Value(site.Failure(rerr.Text(), {}));
  if (auto refused = site.Gate(k, Right::Delete)) return *refused;
  toolkit::ObjectId id;
  if (!toolkit::ObjectId::FromHex(req.Id, &id))
    return toolkit::Value(site.Failure("The task id \"" + req.Id + "\" is not 24 hexadecimal digits.", {}));
  auto [place, perr] = site.Place(k, req.Key, true);
  if (perr) return toolkit::Value(site.Failure(perr.Text(), {}));
  detail::PlaceCloser closer{place};
  if (auto err = DeleteTask(place, id)) return toolkit::Value(site.Failure(err.Text(), {}));
  return toolkit::Value(site.Success({}));
}

// The save of the grid's task form -> CreateResult {"success": true, "data": null, "message": ""}.
// Create right ("edit": Update).
template <class Task>
toolkit::Value SaveTasks(const TaskSite<Task>& site, wefta::WebContext& k) {
  if (auto refused = site.Enter(k)) return *refused;
  const toolkit::Value noData(std::string{});
  TaskSaveRequest req;
  if (auto err = k.GetPayload(&req)) return toolkit::Value(site.Failure(err.Text(), noData));
  for (const auto& [name, places] : {std::pair{"Region", &req.Region}, std::pair{"Country", &req.Country}})
    if (places->size() > kMaxTaskPlaces)
      return toolkit::Value(site.Failure(
          "The list \"" + std::string(name) + "\" holds more than " + std::to_string(kMaxTaskPlaces) + " items", noData));
  const bool edit = req.Mode == "edit";
  if (auto refused = site.Gate(k, edit ? Right::Update : Right::Create)) return *refused;
  std::vector<TaskCell> cells;
  if (auto err = ReadTaskCells(req.Map, &cells)) return toolkit::Value(site.Failure(err.Text(), noData));
  toolkit::ObjectId replaced;
  if (edit && !cells.empty() && !toolkit::ObjectId::FromHex(req.Id, &replaced))
    return toolkit::Value(
        site.Failure("The id \"" + req.Id + "\" of the task to replace is not 24 hexadecimal digits.", noData));
  auto [place, perr] = site.Place(k, req.Key, true);
  if (perr) return toolkit::Value(site.Failure(perr.Text(), noData));
  detail::PlaceCloser closer{place};
  for (const auto& cell : cells) {
    Task task;
    task.Id = toolkit::ObjectId::New();
    task.LifeCycleId = cell.LifeCycle;
    task.BusinessDriverId = cell.BusinessDriver;
    task.SCCategory = cell.SCCategory;
    task.Name = req.Name;
    task.Owner = req.Owner;
    task.Statement = req.Statement;
    task.Description = req.Description;
    task.DateCreated = TaskNow();
    task.IsGlobal = req.IsGlobal;
    task.Region = req.Region;
    task.Country = req.Country;
    task.TaskType = TaskTypeOf(task.BusinessDriverId);
    if (site.AuditCell) site.AuditCell(k, req, cell);
    if (auto err = StoreTask(place, task)) return toolkit::Value(site.Failure(err.Text(), noData));
  }
  if (edit && !cells.empty())
    if (auto err = DeleteTask(place, replaced))
      return toolkit::Value(CreateResult(
          false, {}, "The new tasks are stored; the old task could not be removed: " + site.UserText(err.Text())));
  return toolkit::Value(CreateResult(true, {}, ""));
}

// The page's moved task -> {"Res": "OK"}: stored whole under a fresh id, then the task of the posted id
// (if any) removed. A body that does not decode stores nothing; every failure is a failure ResultInfo
// (the old task stays unless only its removal failed). Update right.
template <class Task>
toolkit::Value MoveTask(const TaskSite<Task>& site, wefta::WebContext& k) {
  if (auto refused = site.Enter(k)) return *refused;
  Task task;
  std::string key;
  if (auto err = site.DecodeMove(k, &task, &key)) {
    site.WriteLog(toolkit::Value(err.Text()));
    return toolkit::Value(site.Failure(err.Text(), {}));
  }
  if (auto refused = site.Gate(k, Right::Update)) return *refused;
  auto [place, perr] = site.Place(k, key, true);
  if (perr) {
    site.WriteLog(toolkit::Value(perr.Text()));
    return toolkit::Value(site.Failure(perr.Text(), {}));
  }
  detail::PlaceCloser closer{place};
  const toolkit::ObjectId old = task.Id;
  task.Id = toolkit::ObjectId::New();
  if (auto err = StoreTask(place, task)) {
    site.WriteLog(toolkit::Value(err.Text()));
    return toolkit::Value(site.Failure(err.Text(), {}));
  }
  if (!old.IsZero())
    if (auto err = DeleteTask(place, old)) {
      site.WriteLog(toolkit::Value(err.Text()));
      return toolkit::Value(site.Failure("The task was copied; the old one could not be removed: " + err.Text(), {}));
    }
  return toolkit::Value(toolkit::M{{"Res", "OK"}});
}

}  // namespace appshared::tasks
