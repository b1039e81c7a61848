// The field audit of an initiative save, kept whole across a crash. The records of a save live in the
// application's database and their audit rows in "acl_log" of the access-control database, so no one
// write can hold both. Before the save writes its first record it records the audit as pending (one
// document of "acl_log_pending" beside "acl_log": the rows, and each record's id with the
// Updated_Date it is written with); after the records it finishes it: the rows go into "acl_log", each
// under its own id (written twice, a row is still one row), and the pending document goes. A save cut
// short (the process killed, a write failed) is finished the same way: at the next start for every
// pending audit whose writer no longer runs. A pending audit none of whose records was stored with its
// Updated_Date describes a save that never reached the store: it is dropped without rows.
//
// The rule is the business applications' shared one (apps/shared/pending_audit.h) on duv-ev's pending
// table. Threads: the functions share nothing; the store serialises their writes.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "apps/duv-ev/models/access.h"
#include "dalven/connection.h"
#include "toolkit/error.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace duvev::controllers::initiative {

inline constexpr const char* kPendingAuditTable = "acl_log_pending";

struct PendingFieldAudit {
  toolkit::ObjectId Id = toolkit::ObjectId::New();
  std::string Table;  // the initiative collection of the records
  std::vector<std::pair<toolkit::ObjectId, toolkit::Time>> Records;  // id and Updated_Date of each record
  std::vector<LogModel> Rows;
};

// Stores the pending audit (with this process as its writer) before any of its records is written.
toolkit::Error RecordPendingAudit(const dalven::ConnectionPtr& acl, const PendingFieldAudit& pending);

// Finishes the pending audit of that id: its rows written into "acl_log" when one of its records is
// stored as the save wrote it, then the pending document removed. A pending audit already finished
// is no failure.
toolkit::Error FinishPendingAudit(const dalven::ConnectionPtr& acl, const dalven::ConnectionPtr& app,
                                  const toolkit::ObjectId& id);

// The start-up step: finishes every pending audit whose writer no longer runs (one written on another
// host once it is an hour old); gives the number finished.
std::pair<int, toolkit::Error> FinishAbandonedAudits(const dalven::ConnectionPtr& acl,
                                                     const dalven::ConnectionPtr& app);

}  // namespace duvev::controllers::initiative
