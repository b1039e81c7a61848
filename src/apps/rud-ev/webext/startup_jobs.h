// The start-up jobs of rud-ev, run one after the other by the registration once its App is entered
// (every route is served whatever they do). Each job is a function over the shared BaseController and
// the configuration that registration read, answering an error value; a failure is one line of the
// standard log, the job's prefix followed by the error's text (">> x", "ERROR [MASTER ACL]  x"), and
// the next job runs.
//
// The list is in the order of the jobs; a later job is one more line in it, at its place:
//   first-start seeding, cut store units, cut initiative change logs, owed metric roll-ups, task states,
//   milestone types, extract watcher, master-task reconciliation, owner names, action catalogue, folders.
// The reconciliation and the owner-name rebuild are entries of the base controller's operations
// (ReconciliationJob); the reconciliation starts the nightly task and returns at once.
//
// Threads: the jobs run on the initialising thread, before any request; the extract watcher is left
// running as a background task of its own (consoleapp/data_extractor.h).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "apps/rud-ev/controllers/base/base_controller.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/time.h"

namespace rudev::webext {

using StartupJobFn = std::function<toolkit::Error(controllers::BaseController& base, const toolkit::M& config)>;

struct StartupJob {
  std::string Name;       // what it does, for readers of the list
  std::string LogPrefix;  // put before the error's text on failure
  StartupJobFn Run;
};

// The extract loader's start: (extract folder, script folder, configuration file, delay before a run,
// application name) → the failing step's error. consoleapp::ScheduleRun in the program.
using ExtractWatcherStart =
    std::function<toolkit::Error(const std::string& dataPath, const std::string& execScriptPath,
                                 const std::string& configPath, toolkit::Duration delay, const std::string& appName)>;

// Job 1: every "MasterTask" record whose TaskStatus is "" gets TaskStatus "Not Started" (that key alone
// is written, so the other keys of the record stay as stored). A failed read is printed and the job
// goes on with the rows it has; a failed update is passed over.
toolkit::Error RepairTaskStates(controllers::BaseController& base, const toolkit::M& config);
// Job 2: every distinct MilestoneType of "MasterTask" ("" for none) that "MasterMilestoneType" lacks is
// inserted as {"_id": type}. Failed reads are printed and the job goes on with the rows it has; the
// first failed insert ends the job and is its error.
toolkit::Error CompleteMilestoneTypes(controllers::BaseController& base, const toolkit::M& config);
// Job 0, first: the units of writes (IQuery::ExecUnit) a crash cut short on a MongoDB server without
// transactions, finished or undone from their journal on both databases, so that the jobs after it
// see whole saves only.
toolkit::Error FinishCutStoreUnits(controllers::BaseController& base, const toolkit::M& config);
// Job 0: the change logs of initiative saves a crash cut short, finished (or dropped for a save that
// never reached the store) before any request is served (apps/shared/pending_audit.h).
toolkit::Error FinishCutInitiativeSaves(controllers::BaseController& base, const toolkit::M& config);
// Job 0 too: the region and GLOBAL roll-ups and the "na" mirroring that metric processings cut short
// after storing their values still owed, made before any request is served
// (controllers/metricupload/metric_process.h FinishOwedRollups).
toolkit::Error FinishOwedMetricRollups(controllers::BaseController& base, const toolkit::M& config);
// Job 7: the folders of DataExtractorPath, uploadPath, metricFilePath, templatePath, downloadPath,
// iSourcePath and NonITOFilePath, in this order, made with their missing parents; failures ignored.
toolkit::Error MakeStartupFolders(controllers::BaseController& base, const toolkit::M& config);

// A job over an operation of the base controller that answers an error, logged under
// "ERROR [RECONCILATION] " (the reconciliation and the owner-name rebuild):
//   ReconciliationJob("Reconstruct", [](controllers::BaseController& b) { return b.Reconstruct(); }),
StartupJob ReconciliationJob(std::string name, std::function<toolkit::Error(controllers::BaseController&)> run);

// The retail jobs in their order, the extract watcher started through `startWatcher`.
std::vector<StartupJob> RetailStartupJobs(ExtractWatcherStart startWatcher);

// Runs the jobs in order, logging each failure as its prefix and the error's text.
void RunStartupJobs(controllers::BaseController& base, const std::vector<StartupJob>& jobs, const toolkit::M& config);

}  // namespace rudev::webext
