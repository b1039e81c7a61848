// The audit rows of a save, kept whole across a crash. An application's records live in its own
// database and their audit rows in "acl_log" of the access-control database, so no one write can hold
// both. Before a save writes its records it records the audit as pending (one document of the
// application's pending table beside "acl_log": the rows, and each record's id with the update stamp it
// is written with); once the records are stored it finishes it: the rows go into "acl_log", each under
// its own id (written twice, a row is still one row), and the pending document goes. A save cut short
// (the process killed, a write failed) is finished the same way, at the next start for every pending
// audit whose writer no longer runs. A pending audit none of whose records is stored with its stamp
// (and none of whose removed records is gone) describes a save that never reached the store: it is
// dropped without rows.
//
// Each application passes its own pending table, so that one application's start never finishes
// another's audits against the wrong database.
//
// Threads: the functions share nothing; the store serialises their writes.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "dalven/connection.h"
#include "toolkit/error.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace appshared {

struct PendingAudit {
  toolkit::ObjectId Id = toolkit::ObjectId::New();
  std::string Table;                                                 // the collection of the records
  std::string StampKey = "updated_date";                             // the records' stored update stamp
  std::vector<std::pair<toolkit::ObjectId, toolkit::Time>> Records;  // id and stamp of each record
  std::vector<toolkit::Value> Removed;  // ids of records the save removes: reached when one is gone
  toolkit::List Rows;  // the audit rows (records or maps, each with its "_id"), alive until recorded
};

// Stores the pending audit into `pendingTable` (with this process as its writer) before any of its
// records is written.
toolkit::Error RecordPendingAudit(const dalven::ConnectionPtr& acl, const std::string& pendingTable,
                                  const PendingAudit& pending);

// Finishes the pending audit of that id: its rows written into "acl_log" when one of its records is
// stored as the save wrote it, then the pending document removed. A pending audit already finished is
// no failure.
toolkit::Error FinishPendingAudit(const dalven::ConnectionPtr& acl, const dalven::ConnectionPtr& app,
                                  const std::string& pendingTable, const toolkit::ObjectId& id);

// The start-up step: finishes every pending audit of `pendingTable` whose writer no longer runs (one
// written on another host once it is an hour old); gives the number finished.
std::pair<int, toolkit::Error> FinishAbandonedAudits(const dalven::ConnectionPtr& acl,
                                                     const dalven::ConnectionPtr& app,
                                                     const std::string& pendingTable);

}  // namespace appshared
