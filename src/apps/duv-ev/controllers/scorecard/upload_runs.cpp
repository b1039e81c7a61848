/*
 * Keeps the stored record of an upload run from its creation to its end and repairs the records of
 * runs whose process has gone. NewRun builds the record, SaveRun stores it and bumps a counter
 * shared by the whole process, and WaitRunChange sleeps on that counter until it moves.
 * FinishCutRuns picks the open runs, asks InstanceGone whether their writer still lives, removes
 * their audit records by id range and then marks them failed. The counter and its condition
 * variable are guarded by one mutex.
 */
#include "apps/duv-ev/controllers/scorecard/upload_runs.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <cstdio>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/base/base_controller.h"
#include "apps/duv-ev/controllers/base/standard_log.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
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
  // NewRun and ReadRun both build the key here, so a run is looked up with the same value type it
  // was stored with.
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
  // The whole text is compared, token included, so a run of this very start is not taken as gone
  // however old its last update is.
  if (instance == RunInstance()) return false;
  const size_t a = instance.find('|'), b = instance.find('|', a == std::string::npos ? a : a + 1);
  if (a == std::string::npos || b == std::string::npos) return true;
  // The process id means nothing on another host, so age decides: 900 seconds since the update
  // still counts as alive, 901 as gone.
  if (instance.substr(0, a) != HostName())
    return toolkit::Time::Now().UnixSec() - updated.UnixSec() > kForeignRunStaleSeconds;
  const long pid = std::strtol(instance.substr(a + 1, b - a - 1).c_str(), nullptr, 10);
  // Zero and negative ids must not reach kill, which would read them as process groups. An id
  // equal to ours under a different token belongs to an earlier process whose number was given out
  // again.
  if (pid <= 0 || pid == long(::getpid())) return true;  // this process, started again
  // Signal 0 delivers nothing and merely checks for the process. Only ESRCH means it is gone;
  // EPERM, for instance, comes from a process that exists under another user.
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
  // Notifying after the lock is released spares the woken threads from blocking at once on the
  // mutex.
  gRunChanged.notify_all();
}

uint64_t RunVersion() {
  std::lock_guard<std::mutex> lk(gRunChangeMu);
  return gRunVersion;
}

void WaitRunChange(uint64_t seen, toolkit::Duration max) {
  std::unique_lock<std::mutex> lk(gRunChangeMu);
  // The predicate compares with the version the caller saw, so a change made between RunVersion
  // and this call ends the wait at once instead of being lost. Take the version before reading the
  // run: taken afterwards, it could already include a change the read missed. The return does not
  // tell a change from a timeout.
  gRunChanged.wait_for(lk, std::chrono::nanoseconds(max.ns), [&] { return gRunVersion != seen; });
}

RunTables RunTablesOf(const BaseController& base, const std::string& appID) {
  return {base.AppTableNameNoKey(appID, "BusinessMetricsUpload")};
}

const std::string& RunInstance() {
  // Built once per process. The token tells this start from an earlier one that had the same host
  // and process id.
  static const std::string instance = HostName() + "|" + std::to_string(::getpid()) + "|" + toolkit::ObjectId::New().Hex();
  return instance;
}

M NewRun(const std::string& id, const std::string& user, int64_t total, const std::string& auditPrefix) {
  const toolkit::Time now = toolkit::Time::Now();
  return M{{"_id", RunKey(id)},     {"state", kRunRunning},       {"step", "Reading the workbooks"},
           {"done", int64_t(0)},    {"total", total},             {"message", ""},
           {"user", user},          {"instance", RunInstance()},  {"auditprefix", auditPrefix},
           {"started", Value(now)}, {"updated", Value(now)},      {"auditcleanup", false}};
}

std::string NewAuditPrefix() {
  static std::mutex mu;
  // The generator is shared and not thread-safe by itself, so draws are made under the mutex.
  static std::mt19937_64 draw{std::random_device{}()};
  uint8_t b[12] = {0};
  const uint32_t secs = uint32_t(toolkit::Time::Now().UnixSec());
  // The seconds go in high byte first, so later prefixes sort after earlier ones, down to the
  // second.
  b[0] = uint8_t(secs >> 24), b[1] = uint8_t(secs >> 16), b[2] = uint8_t(secs >> 8), b[3] = uint8_t(secs);
  {
    std::lock_guard<std::mutex> lk(mu);
    const uint64_t r = draw();
    for (int i = 0; i < 5; ++i) b[4 + i] = uint8_t(r >> (8 * i));
  }
  // Nine filled bytes give 18 hexadecimal digits; the three zero bytes behind them are cut off and
  // leave room for AuditId's counter.
  return toolkit::ObjectId::FromBytes(b).Hex().substr(0, 18);
}

toolkit::ObjectId AuditId(const std::string& prefix, uint32_t n) {
  char tail[8];
  // Six digits complete the 18 of the prefix to the 24 of an object id: n = 26 gives "00001a". The
  // mask keeps the text within the buffer, and n = 2^24 would wrap round to the id of record 0.
  std::snprintf(tail, sizeof tail, "%06x", n & 0xffffffu);
  toolkit::ObjectId id;
  toolkit::ObjectId::FromHex(prefix + tail, &id);
  return id;
}

toolkit::Error RemoveRunAudit(const dalven::ConnectionPtr& acl, const std::string& prefix) {
  // Checked before the connection, so a run without a prefix can be completed even when acl is
  // null.
  if (prefix.size() != 18) return toolkit::Error();  // a run without a range wrote no records
  if (!acl) return toolkit::Error("no connection to the access-control database");
  auto q = acl->NewQuery();
  toolkit::Error err = q->ExecUnit({{dalven::PartDelete, "acl_log", Value(),
                                     {dalven::Gte("_id", Value(AuditId(prefix, 0))), dalven::Lte("_id", Value(AuditId(prefix, 0xffffff)))}}});
  q->Close();
  return err;
}

toolkit::Error SaveRun(const dalven::ConnectionPtr& conn, const RunTables& tables, const M& run) {
  M(run).Set("updated", Value(toolkit::Time::Now()));
  auto q = conn->NewQuery()->From(tables.runs)->Save();
  toolkit::Error err = q->Exec(M{{"data", Value(run)}});
  q->Close();
  // Counted even when the store refused the record; a waiter then merely reads again.
  NoteRunChange();
  return err;
}

M ReadRun(const dalven::ConnectionPtr& conn, const RunTables& tables, const std::string& id) {
  auto [row, err] = ReadFirst(conn, tables.runs, {dalven::Eq("_id", RunKey(id))});
  // A failed read looks the same to the caller as a run that does not exist.
  return err ? M() : row;
}

void FinishCutRuns(const dalven::ConnectionPtr& conn, const dalven::ConnectionPtr& acl, const RunTables& tables) {
  if (!conn) return;
  std::vector<M> open;
  if (auto err = ReadAll(conn->NewQuery()->From(tables.runs)->Where(dalven::Or(dalven::Eq("state", kRunRunning),
                                                                               dalven::Eq("auditcleanup", true))),
                         &open)) {
    StandardLog("The metric upload runs of " + tables.runs + " could not be read: " + err.Text());
    return;
  }
  for (M& run : open) {
    const std::string id = RunId(run.Get("_id"));
    // Two kinds of record arrive here: runs still "running", and ended runs that only await the
    // removal of their audit records. The second kind skips the process check and keeps its state
    // and message.
    const bool cut = run.GetString("state") == kRunRunning;
    if (cut) {
      Value updated = run.Get("updated");
      if (!InstanceGone(run.GetString("instance"), updated.IsTime() ? updated.AsTime() : toolkit::Time())) continue;
    }
    // Nothing but its audit records is stored before a run's "done": without them it stored nothing.
    if (auto err = RemoveRunAudit(acl, run.GetString("auditprefix"))) {
      StandardLog("The audit records of the cut metric upload run " + id + " are not removed yet: " + err.Text());
      continue;
    }
    if (cut) {
      run.Set("state", kRunFailed);
      run.Set("message", kRunCutShort);
    }
    // Cleared only after the removal succeeded. If the removal or the save fails, the stored
    // record still matches the query above, so the next call takes it up again.
    run.Set("auditcleanup", false);
    if (auto err = SaveRun(conn, tables, run)) StandardLog("The cut metric upload run " + id + " stays open: " + err.Text());
  }
}

void FinishCutRunsOfAllApps(const BaseController& base, const dalven::ConnectionPtr& conn) {
  std::vector<ApplicationModel> apps;
  if (auto err = ReadAll(conn->NewQuery()->From("ss_application"), &apps)) return;
  // With no access-control connection, runs that have an audit prefix stay open for a later call,
  // while those without one are still completed.
  dalven::ConnectionPtr acl = base.AclCtx ? base.AclCtx->Connection : nullptr;
  for (const ApplicationModel& app : apps) FinishCutRuns(conn, acl, RunTablesOf(base, app.ID.Hex()));
}

}  // namespace duvev::controllers::scorecard
