// The runs of a metric upload's processing (ProcessBMData): one record per run in the hosted
// application's "BusinessMetricsUpload" collection, which the page reads while the run goes on
// (ProcessBMDataState) and which says how it ended.
//
// A run is "running" from its start, then "done" or "failed". What a run stores (its staged rows,
// the rows they replace, its notices) is written in one unit of the store with the record's "done", so
// an upload is stored whole or not at all. Its audit records belong to the access-control database, a
// store of their own: they are written in the same unit as pending records of the run
// ("BusinessMetricsUploadAudit", in chunks), then copied into the audit log and the pending ones
// removed. A stop of the server at any point leaves a run that FinishCutRuns completes: a run of a
// process that no longer runs becomes "failed" (nothing of it was stored), a stored run's pending audit
// records are copied into the log (by their ids, so a copy made twice is one record).
//
// Safe from any thread; every function opens nothing and works on the connections it is given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dalven/connection.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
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

// The collections of the runs of a hosted application (by its id).
struct RunTables {
  std::string runs;     // "BusinessMetricsUpload"
  std::string pending;  // "BusinessMetricsUploadAudit"
};
RunTables RunTablesOf(const BaseController& base, const std::string& appID);

// This process among the processes that run uploads: host, process id and a token of this start.
const std::string& RunInstance();

// The record of a new run of the user: "running", at its first step.
toolkit::M NewRun(const std::string& id, const std::string& user, int64_t total);

// Stores the run record as it stands (its progress or its end); the store's error.
toolkit::Error SaveRun(const dalven::ConnectionPtr& conn, const RunTables& tables, const toolkit::M& run);

// Every change of a run record this process makes is counted: a reader that has seen version v may wait
// (at most max) for the next change (the page's look at a run it has seen as it stands).
void NoteRunChange();
uint64_t RunVersion();
void WaitRunChange(uint64_t seen, toolkit::Duration max);

// The run by id; an absent M when there is none.
toolkit::M ReadRun(const dalven::ConnectionPtr& conn, const RunTables& tables, const std::string& id);

// Copies the pending audit records of a stored run into the audit log (acl: the access-control
// connection), then removes them and marks the run's audit as written. The first error; what failed is
// tried again by the next FinishCutRuns.
toolkit::Error DeliverRunAudit(const dalven::ConnectionPtr& conn, const dalven::ConnectionPtr& acl, const RunTables& tables,
                               const std::string& id);

// Completes the runs a stop cut short (see above); failures are logged and left for the next call.
void FinishCutRuns(const dalven::ConnectionPtr& conn, const dalven::ConnectionPtr& acl, const RunTables& tables);

// The same for every stored application (at start).
void FinishCutRunsOfAllApps(const BaseController& base, const dalven::ConnectionPtr& conn);

}  // namespace duvev::controllers::scorecard
