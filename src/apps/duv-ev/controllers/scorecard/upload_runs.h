// The runs of a metric upload's processing (ProcessBMData): one record per run in the hosted
// application's "BusinessMetricsUpload" collection, which the page reads while the run goes on
// (ProcessBMDataState) and which says how it ended.
//
// A run is "running" from its start, then "done" or "failed". Its audit records belong to the
// access-control database, a store of its own, and carry ids of the run's own range (its "auditprefix"
// and a counter): they are written first, in one unit, and then what the run stores (its staged rows, the
// rows they replace, its notices) in one unit with the record's "done", so an upload is stored whole or
// not at all. A stop of the server at any point leaves a run that FinishCutRuns completes: a run of a
// process that no longer runs has its audit records (if any were written) removed by their range and
// becomes "failed"; a failed run whose records could not be removed then ("auditcleanup") has them
// removed.
//
// Safe from any thread; every function opens nothing and works on the connections it is given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dalven/connection.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace duvev::controllers {
class BaseController;
}

namespace duvev::controllers::scorecard {

inline constexpr const char* kRunRunning = "running";
inline constexpr const char* kRunDone = "done";
inline constexpr const char* kRunFailed = "failed";

// The text of a run that a stop of the server cut short.
inline constexpr const char* kRunCutShort = "The processing was cut short by a stop of the server; nothing of it was stored.";

// The collection of the runs of a hosted application (by its id).
struct RunTables {
  std::string runs;  // "BusinessMetricsUpload"
};
RunTables RunTablesOf(const BaseController& base, const std::string& appID);

// This process among the processes that run uploads: host, process id and a token of this start.
const std::string& RunInstance();

// The record of a new run of the user: "running", at its first step, with its audit range.
toolkit::M NewRun(const std::string& id, const std::string& user, int64_t total, const std::string& auditPrefix);

// Stores the run record as it stands (its progress or its end); the store's error.
toolkit::Error SaveRun(const dalven::ConnectionPtr& conn, const RunTables& tables, const toolkit::M& run);

// Every change of a run record this process makes is counted: a reader that has seen version v may wait
// (at most max) for the next change (the page's look at a run it has seen as it stands).
void NoteRunChange();
uint64_t RunVersion();
void WaitRunChange(uint64_t seen, toolkit::Duration max);

// The run by id; an absent M when there is none.
toolkit::M ReadRun(const dalven::ConnectionPtr& conn, const RunTables& tables, const std::string& id);

// A new range of audit record ids for a run (18 hexadecimal digits: the time and 5 random bytes), and
// the id of its n-th record (n below 2^24).
std::string NewAuditPrefix();
toolkit::ObjectId AuditId(const std::string& prefix, uint32_t n);
// Removes the audit records of the range from the audit log (acl: the access-control connection).
toolkit::Error RemoveRunAudit(const dalven::ConnectionPtr& acl, const std::string& prefix);

// Completes the runs a stop cut short (see above); failures are logged and left for the next call.
void FinishCutRuns(const dalven::ConnectionPtr& conn, const dalven::ConnectionPtr& acl, const RunTables& tables);

// The same for every stored application (at start).
void FinishCutRunsOfAllApps(const BaseController& base, const dalven::ConnectionPtr& conn);

}  // namespace duvev::controllers::scorecard
