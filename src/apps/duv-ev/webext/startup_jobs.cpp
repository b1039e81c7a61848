/*
 * Holds the fixed table of start-up jobs and the loop that runs it. Each entry wraps one
 * BaseController operation in the common function form, and the loop turns the entry's
 * configuration keys into the texts that the function receives. An error is logged and does not
 * stop the loop.
 */
#include "apps/duv-ev/webext/startup_jobs.h"

#include "apps/duv-ev/controllers/base/standard_log.h"

namespace duvev::webext {

const std::vector<StartupJob>& StartupJobs() {
  // Built once, at the first call, and then shared, so the returned reference stays valid for
  // later callers.
  static const std::vector<StartupJob> jobs = {
      {"Initiator", "ERROR [INITIATOR] ", {},
       [](controllers::BaseController& b, const std::vector<std::string>&) { return b.Initiator(); }},
      {"Reconstructing_Initiative", "ERROR [RECONSTRUCTING INITIATIVES] ", {},
       [](controllers::BaseController& b, const std::vector<std::string>&) { return b.Reconstructing_Initiative(); }},
      {"Reconstructing_Filters", "ERROR [RECONSTRUCTING FILTERS] ", {},
       [](controllers::BaseController& b, const std::vector<std::string>&) { return b.Reconstructing_Filters(); }},
      {"Reconcile_Initiative", "ERROR [RECONCILATION] ", {},
       [](controllers::BaseController& b, const std::vector<std::string>&) { return b.Reconcile_Initiative(); }},
      {"MasterAclActionByApp", "ERROR [MASTER ACL] ", {},
       [](controllers::BaseController& b, const std::vector<std::string>&) { return b.MasterAclActionByApp(); }},
      {"Release14Dec_Initiator", "ERROR [RECONCILATION] ", {},
       [](controllers::BaseController& b, const std::vector<std::string>&) { return b.Release14Dec_Initiator(); }},
      {"GrabClarity", "ERROR [GrabClarity] : ", {"DataExtractorPathCB", "DataExtractorSleepTime"},
       [](controllers::BaseController& b, const std::vector<std::string>& a) { return b.GrabClarity(a.at(0), a.at(1)); }},
  };
  return jobs;
}

void RunStartupJobs(controllers::BaseController& base, const std::vector<StartupJob>& jobs, const toolkit::M& config) {
  for (const StartupJob& job : jobs) {
    if (!job.Run) continue;
    std::vector<std::string> arguments;
    arguments.reserve(job.ArgumentKeys.size());
    // One text is added per key, in key order, so a job may index its arguments by key position:
    // GrabClarity finds DataExtractorPathCB at 0 and DataExtractorSleepTime at 1. Dropping a key
    // from its entry would make at(1) throw.
    for (const std::string& key : job.ArgumentKeys) arguments.push_back(config.GetString(key));
    if (auto err = job.Run(base, arguments)) controllers::StandardLog(job.LogPrefix + err.Text());
  }
}

}  // namespace duvev::webext
