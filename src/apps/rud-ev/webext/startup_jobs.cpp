/*
 * Brings the stores back to a consistent state at program start and starts the extract watcher.
 * RetailStartupJobs lists the steps in run order, and RunStartupJobs calls them one after another
 * with the same base controller and configuration. A step reports failure through its returned
 * error, which becomes a log line while the steps after it still run. The store steps reach the
 * databases through the connections held by the base, so these must be set before the jobs start.
 */
#include "apps/rud-ev/webext/startup_jobs.h"

#include <set>
#include <utility>

#include "apps/rud-ev/controllers/initiative/save_unit.h"
#include "apps/rud-ev/controllers/metricupload/metric_process.h"
#include "apps/rud-ev/controllers/metricupload/metric_upload_controller.h"
#include "apps/rud-ev/helper/helper.h"
#include "apps/rud-ev/helper/log.h"
#include "apps/shared/pending_audit.h"
#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/convert.h"
#include "toolkit/value.h"

namespace rudev::webext {

namespace {

using controllers::BaseController;
using toolkit::M;
using toolkit::Value;

constexpr const char* kTaskTable = "MasterTask";
constexpr const char* kMilestoneTypeTable = "MasterMilestoneType";
// Grouping yields one row per distinct MilestoneType, with the type itself as the row's "_id";
// IdText reads it from there.
constexpr const char* kMilestoneTypeStage = R"({"$group": {"_id": "$MilestoneType"}})";
const toolkit::Duration kExtractDelay{3 * toolkit::Duration::Second};

dalven::ConnectionPtr MainConnection(const BaseController& base) { return base.Ctx ? base.Ctx->Connection : nullptr; }

// The text of a grouped or stored "_id": a missing or empty one is "".
std::string IdText(const M& row) {
  // Absent, null and empty ids all become "", so tasks without a milestone type count as one type,
  // the empty one.
  const Value id = row.Get("_id");
  if (id.IsString()) return id.Str();
  return id.IsAbsent() || id.IsNil() ? std::string() : toolkit::ToString(id);
}

}  // namespace

// Rewrites an empty TaskStatus to "Not Started", one update per task found. Repaired tasks no
// longer match the filter, so a repeated run leaves them alone.
toolkit::Error RepairTaskStates(BaseController& base, const M&) {
  const dalven::ConnectionPtr conn = MainConnection(base);
  if (!conn) return toolkit::Error("No connection");
  auto [rows, err] = appshared::FetchAll(conn->NewQuery()->From(kTaskTable)->Where(dalven::Eq("TaskStatus", "")));
  if (err) helper::StandardLog(err.Text());
  for (const M& row : rows) {
    auto q = conn->NewQuery()->From(kTaskTable)->Where(dalven::Eq("_id", row.Get("_id")))->Update();
    (void)q->Exec(M{{"data", Value(M{{"TaskStatus", "Not Started"}})}});
    q->Close();
  }
  return {};
}

// Adds to the milestone type master each type that tasks use and the master lacks. The first
// insert that fails ends the job with its error; types inserted before it stay, and the next start
// takes up the rest.
toolkit::Error CompleteMilestoneTypes(BaseController& base, const M&) {
  const dalven::ConnectionPtr conn = MainConnection(base);
  if (!conn) return toolkit::Error("No connection");
  M stage;
  if (auto err = helper::Deserialize(kMilestoneTypeStage, &stage)) return err;
  auto [types, terr] = appshared::FetchAll(
      conn->NewQuery()->From(kTaskTable)->Command("pipe", Value(toolkit::List{Value(stage)})));
  if (terr) helper::StandardLog(terr.Text());
  auto [master, merr] = appshared::FetchAll(conn->NewQuery()->From(kMilestoneTypeTable));
  if (merr) helper::StandardLog(merr.Text());
  std::set<std::string> held;
  for (const M& row : master) held.insert(IdText(row));
  for (const M& row : types) {
    const std::string type = IdText(row);
    // The set holds the master's ids and grows with each type handled, so no type is inserted
    // twice. With "A" in the master and "A", "B" and "" on tasks, "A" is skipped while "B" and ""
    // are inserted.
    if (!held.insert(type).second) continue;
    auto q = conn->NewQuery()
                 ->SetConfig("pooling", Value(base.Ctx->Pooling()))
                 ->SetConfig("multiexec", Value(true))
                 ->From(kMilestoneTypeTable)
                 ->Insert();  // a save refuses the empty text as an id, which the master holds as a type
    toolkit::Error err = q->Exec(M{{"data", Value(M{{"_id", type}})}});
    q->Close();
    if (err) return err;
  }
  return {};
}

toolkit::Error FinishCutStoreUnits(BaseController& base, const M&) {
  const dalven::ConnectionPtr conn = MainConnection(base);
  if (!conn) return toolkit::Error("No connection");
  int finished = 0;
  // The main connection is required, whereas a missing access control connection is just passed
  // over. An error on the main one returns before the other is tried.
  for (const dalven::ConnectionPtr& c : {conn, base.AclCtx ? base.AclCtx->Connection : nullptr}) {
    if (!c) continue;
    auto [n, err] = c->FinishCutUnits();
    finished += n;
    if (err) return err;
  }
  if (finished > 0) helper::StandardLog("INFO [STORE UNITS] " + std::to_string(finished) + " cut unit(s) finished or undone");
  return {};
}

toolkit::Error FinishCutInitiativeSaves(BaseController& base, const M&) {
  const dalven::ConnectionPtr conn = MainConnection(base);
  const dalven::ConnectionPtr acl = base.AclCtx ? base.AclCtx->Connection : nullptr;
  if (!conn || !acl) return toolkit::Error("No connection");
  auto [finished, err] = appshared::FinishAbandonedAudits(acl, conn, controllers::initiative::kPendingSaveAudit);
  // Logged before the error is returned, so change logs finished ahead of a failure are still
  // reported.
  if (finished > 0) helper::StandardLog("INFO [INITIATIVE AUDIT] " + std::to_string(finished) + " pending change log(s) finished");
  return err;
}

toolkit::Error FinishOwedMetricRollups(BaseController& base, const M&) {
  // The controller borrows the base for the step; the base outlives it.
  controllers::MetricUploadController metrics(std::shared_ptr<BaseController>(&base, [](BaseController*) {}));
  auto [finished, err] = controllers::FinishOwedRollups(metrics);
  if (finished > 0) helper::StandardLog("INFO [METRIC ROLL-UP] " + std::to_string(finished) + " owed roll-up(s) made");
  return err;
}

toolkit::Error MakeStartupFolders(BaseController&, const M& config) {
  // ConfiguredFolders in the registration reads the same seven keys; a new folder key belongs in
  // both lists.
  for (const char* key : {"DataExtractorPath", "uploadPath", "metricFilePath", "templatePath", "downloadPath",
                          "iSourcePath", "NonITOFilePath"}) {
    const std::string path = config.GetString(key);
    if (!path.empty()) helper::PrepareDirectory(path);
  }
  return {};
}

// Adapts a step that needs no configuration to the job signature and gives it the shared
// reconciliation log prefix.
StartupJob ReconciliationJob(std::string name, std::function<toolkit::Error(BaseController&)> run) {
  return StartupJob{std::move(name), "ERROR [RECONCILATION]  ",
                    [run = std::move(run)](BaseController& b, const M&) { return run(b); }};
}

std::vector<StartupJob> RetailStartupJobs(ExtractWatcherStart startWatcher) {
  // The order here is the run order: cut store units are dealt with before the other jobs read or
  // change the same databases.
  return {
      {"store units", "ERROR [STORE UNITS] ", FinishCutStoreUnits},
      {"initiative change logs", "ERROR [INITIATIVE AUDIT] ", FinishCutInitiativeSaves},
      {"metric roll-ups", "ERROR [METRIC ROLL-UP] ", FinishOwedMetricRollups},
      {"task states", "", RepairTaskStates},
      {"milestone types", "", CompleteMilestoneTypes},
      {"extract watcher", ">> ",
       [startWatcher](BaseController& b, const M& config) {
         return startWatcher(config.GetString("DataExtractorPath"), b.DataExtractorSCRIPT, b.DataExtractorPATH,
                             kExtractDelay, controllers::kAppName);
       }},
      ReconciliationJob("Reconcile_Master_Task", [](BaseController& b) { return b.Reconcile_Master_Task(); }),
      ReconciliationJob("Reconstruct", [](BaseController& b) { return b.Reconstruct(); }),
      {"action catalogue", "ERROR [MASTER ACL]  ", [](BaseController& b, const M&) { return b.MasterAclActionByApp(); }},
      {"folders", "", MakeStartupFolders},
  };
}

void RunStartupJobs(BaseController& base, const std::vector<StartupJob>& jobs, const M& config) {
  for (const StartupJob& job : jobs) {
    // Calling an empty std::function would throw, so a job without a function is skipped.
    if (!job.Run) continue;
    // The prefix is joined as it stands and must bring its own closing space: "ERROR [STORE UNITS]
    // " and "No connection" give "ERROR [STORE UNITS] No connection".
    if (auto err = job.Run(base, config)) helper::StandardLog(job.LogPrefix + err.Text());
  }
}

}  // namespace rudev::webext
