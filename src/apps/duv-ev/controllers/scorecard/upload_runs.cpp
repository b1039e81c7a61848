#include "apps/duv-ev/controllers/scorecard/upload_runs.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/base_controller.h"
#include "apps/duv-ev/controllers/standard_log.h"
#include "apps/duv-ev/controllers/store_reads.h"
#include "apps/duv-ev/models/application.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/convert.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace duvev::controllers::scorecard {

namespace {

using toolkit::M;
using toolkit::Value;

// A run left "running" by a process of another host is taken as cut short once it has not moved for
// this long (a process of this host is asked directly whether it still runs).
constexpr int64_t kForeignRunStaleSeconds = 15 * 60;

// The id as the record's key: an object id when the text is one.
Value RunKey(const std::string& id) {
  toolkit::ObjectId oid;
  return toolkit::ObjectId::FromHex(id, &oid) ? Value(oid) : Value(id);
}

// The run's id as the page names it.
std::string RunId(const Value& key) {
  if (key.GetSpecial() == toolkit::Special::ObjectId) return key.AsObjectId().Hex();
  return key.IsString() ? key.Str() : toolkit::ToString(key);
}

std::string HostName() {
  char buf[256] = {0};
  if (::gethostname(buf, sizeof buf - 1) != 0) return "host";
  return buf;
}

// Whether the process that wrote `instance` ("host|pid|token") no longer runs.
bool InstanceGone(const std::string& instance, const toolkit::Time& updated) {
  if (instance == RunInstance()) return false;
  const size_t a = instance.find('|'), b = instance.find('|', a == std::string::npos ? a : a + 1);
  if (a == std::string::npos || b == std::string::npos) return true;
  if (instance.substr(0, a) != HostName())
    return toolkit::Time::Now().UnixSec() - updated.UnixSec() > kForeignRunStaleSeconds;
  const long pid = std::strtol(instance.substr(a + 1, b - a - 1).c_str(), nullptr, 10);
  if (pid <= 0 || pid == long(::getpid())) return true;  // this process, started again
  return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

std::mutex gRunChangeMu;
std::condition_variable gRunChanged;
uint64_t gRunVersion = 0;

}  // namespace

void NoteRunChange() {
  {
    std::lock_guard<std::mutex> lk(gRunChangeMu);
    ++gRunVersion;
  }
  gRunChanged.notify_all();
}

uint64_t RunVersion() {
  std::lock_guard<std::mutex> lk(gRunChangeMu);
  return gRunVersion;
}

void WaitRunChange(uint64_t seen, toolkit::Duration max) {
  std::unique_lock<std::mutex> lk(gRunChangeMu);
  gRunChanged.wait_for(lk, std::chrono::nanoseconds(max.ns), [&] { return gRunVersion != seen; });
}

RunTables RunTablesOf(const BaseController& base, const std::string& appID) {
  return {base.AppTableNameNoKey(appID, "BusinessMetricsUpload"), base.AppTableNameNoKey(appID, "BusinessMetricsUploadAudit")};
}

const std::string& RunInstance() {
  static const std::string instance = HostName() + "|" + std::to_string(::getpid()) + "|" + toolkit::ObjectId::New().Hex();
  return instance;
}

M NewRun(const std::string& id, const std::string& user, int64_t total) {
  const toolkit::Time now = toolkit::Time::Now();
  return M{{"_id", RunKey(id)},       {"state", kRunRunning}, {"step", "Reading the workbooks"},
           {"done", int64_t(0)},      {"total", total},       {"message", ""},
           {"user", user},            {"instance", RunInstance()},
           {"started", Value(now)},   {"updated", Value(now)}, {"auditpending", false}};
}

toolkit::Error SaveRun(const dalven::ConnectionPtr& conn, const RunTables& tables, const M& run) {
  M(run).Set("updated", Value(toolkit::Time::Now()));
  auto q = conn->NewQuery()->From(tables.runs)->Save();
  toolkit::Error err = q->Exec(M{{"data", Value(run)}});
  q->Close();
  NoteRunChange();
  return err;
}

M ReadRun(const dalven::ConnectionPtr& conn, const RunTables& tables, const std::string& id) {
  auto [row, err] = ReadFirst(conn, tables.runs, {dalven::Eq("_id", RunKey(id))});
  return err ? M() : row;
}

toolkit::Error DeliverRunAudit(const dalven::ConnectionPtr& conn, const dalven::ConnectionPtr& acl, const RunTables& tables,
                               const std::string& id) {
  M run = ReadRun(conn, tables, id);
  if (run.IsNil() || run.Len() == 0) return toolkit::Error("the run " + id + " is not stored");
  std::vector<M> chunks;
  if (auto err = ReadAll(conn->NewQuery()->From(tables.pending)->Where(dalven::Eq("upload", id)), &chunks)) return err;
  std::vector<dalven::UnitWrite> logs;
  for (const M& chunk : chunks) {
    Value list = chunk.Get("logs");
    if (!list.IsList()) continue;
    for (const Value& log : list.Items())
      if (log.IsMap()) logs.push_back({dalven::PartSave, "acl_log", log, {}});
  }
  if (!logs.empty()) {
    if (!acl) return toolkit::Error("no connection to the access-control database");
    auto q = acl->NewQuery();
    toolkit::Error err = q->ExecUnit(logs);
    q->Close();
    if (err) return err;
  }
  run.Set("auditpending", false);
  run.Set("updated", Value(toolkit::Time::Now()));
  auto q = conn->NewQuery();
  toolkit::Error err = q->ExecUnit({{dalven::PartDelete, tables.pending, Value(), {dalven::Eq("upload", id)}},
                                    {dalven::PartSave, tables.runs, Value(run), {}}});
  q->Close();
  NoteRunChange();
  return err;
}

void FinishCutRuns(const dalven::ConnectionPtr& conn, const dalven::ConnectionPtr& acl, const RunTables& tables) {
  if (!conn) return;
  std::vector<M> open;
  if (auto err = ReadAll(conn->NewQuery()->From(tables.runs)->Where(dalven::Or(dalven::Eq("state", kRunRunning),
                                                                               dalven::Eq("auditpending", true))),
                         &open)) {
    StandardLog("The metric upload runs of " + tables.runs + " could not be read: " + err.Text());
    return;
  }
  for (M& run : open) {
    const std::string id = RunId(run.Get("_id"));
    if (run.GetString("state") == kRunRunning) {
      Value updated = run.Get("updated");
      if (!InstanceGone(run.GetString("instance"), updated.IsTime() ? updated.AsTime() : toolkit::Time())) continue;
      // Nothing of a run is stored before its "done": a cut run stored nothing.
      run.Set("state", kRunFailed);
      run.Set("message", kRunCutShort);
      if (auto err = SaveRun(conn, tables, run)) StandardLog("The cut metric upload run " + id + " stays open: " + err.Text());
      continue;
    }
    if (auto err = DeliverRunAudit(conn, acl, tables, id))
      StandardLog("The audit records of the metric upload run " + id + " are not all written yet: " + err.Text());
  }
}

void FinishCutRunsOfAllApps(const BaseController& base, const dalven::ConnectionPtr& conn) {
  std::vector<ApplicationModel> apps;
  if (auto err = ReadAll(conn->NewQuery()->From("ss_application"), &apps)) return;
  dalven::ConnectionPtr acl = base.AclCtx ? base.AclCtx->Connection : nullptr;
  for (const ApplicationModel& app : apps) FinishCutRuns(conn, acl, RunTablesOf(base, app.ID.Hex()));
}

}  // namespace duvev::controllers::scorecard
