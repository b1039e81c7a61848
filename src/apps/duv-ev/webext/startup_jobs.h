// The seven start-up jobs of duv-ev, run one after the other by the registration once its controllers
// are registered and before its App is entered. Each job is an operation of the shared BaseController
// that returns an error value; a failure is logged on the standard log as one line, the job's prefix
// followed by the error's text ("ERROR [INITIATOR] x"), and the next job runs.
//
// The table names the jobs in their order with their prefixes and the configuration keys whose texts
// they receive; each job's function is set here by the subsystem that owns it, and a job whose function
// is not set yet is passed over. Two jobs leave background tasks running (the daily progress
// reconciliation and the extract scheduler); their pause rules are theirs.
//
// Threads: the table is read-only; RunStartupJobs runs on the initialising thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/base/base_controller.h"
#include "toolkit/error.h"
#include "toolkit/m.h"

namespace duvev::webext {

// A job's work: the shared base and the texts of its configuration keys, in the order of the keys.
using StartupJobFn =
    std::function<toolkit::Error(controllers::BaseController& base, const std::vector<std::string>& arguments)>;

struct StartupJob {
  std::string Name;                       // the BaseController operation it runs
  std::string LogPrefix;                  // put before the error's text
  std::vector<std::string> ArgumentKeys;  // configuration keys whose texts are passed unchanged
  StartupJobFn Run;                       // empty until the job exists
};

// Initiator, Reconstructing_Initiative, Reconstructing_Filters, Reconcile_Initiative,
// MasterAclActionByApp, Release14Dec_Initiator and GrabClarity (with DataExtractorPathCB and
// DataExtractorSleepTime), in this order.
const std::vector<StartupJob>& StartupJobs();

// Runs the jobs in order with the texts of their keys from `config`, logging each failure.
void RunStartupJobs(controllers::BaseController& base, const std::vector<StartupJob>& jobs, const toolkit::M& config);

}  // namespace duvev::webext
