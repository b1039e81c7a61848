// The writes of one initiative save, gathered in memory and stored as one unit: the documents of its
// classification rows, their sibling copies, the rebuilt master tasks of the program name and the
// tracker row. The save reads through the unit (its own writes first, then the store), so that each
// row sees the rows before it as if they were stored, and Commit hands every document to the store in
// one IQuery::ExecUnit: the embedded store commits them as one transaction, a MongoDB replica set or
// sharded cluster in one session transaction, so a save is stored whole or not at all. (A standalone
// MongoDB server has none: there the writes go in order, each journaled with what it replaces, a
// failure undone and a save a crash cut finished or undone at the next start, mongo/session.h; the
// initiative documents go first, so that a save's pending audit, apps/shared/pending_audit.h, tells
// whether it reached the store.)
//
// Every document is written as SaveRecord would leave it (apps/shared/declared_keys.h): keys the
// record types do not declare stay on the stored documents.
//
// One request uses a unit; the caller holds the initiative locks of the numbers it writes, and the unit
// holds the master-task lock of the program names it rebuilds until it is destroyed.
#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "apps/rud-ev/models/initiative.h"
#include "dalven/connection.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace rudev::controllers::initiative {

// The pending audits of rud-ev's initiative saves (beside "acl_log" in the access-control database).
inline constexpr const char* kPendingSaveAudit = "acl_log_pending_rudev";

class SaveUnit {
 public:
  explicit SaveUnit(dalven::ConnectionPtr conn);

  // The record staged under the id, or null.
  const InitiativeModel* Staged(const toolkit::ObjectId& id) const;
  // The documents of the InitiativeID as the save sees them, in store order (staged new ones last).
  std::pair<std::vector<InitiativeModel>, toolkit::Error> Group(const std::string& initiativeID) const;
  // Stages the record's document.
  toolkit::Error StageRecord(const InitiativeModel& r);
  // Stages the rebuild of the master tasks of the record's program name (remap.h).
  toolkit::Error StageMasterTasks(const InitiativeModel& r);
  // Stages the tracker row of `row` (helper::InitiativeTrackerRowToAdd) unless one of its name is
  // stored or staged already.
  toolkit::Error StageTracker(const toolkit::M& row);

  // Each staged initiative document's id and Updated_Date, in staging order.
  std::vector<std::pair<toolkit::ObjectId, toolkit::Time>> Records() const;
  // Stores every staged document as one unit; nothing is written on a failure (but on a standalone
  // MongoDB server, see above).
  toolkit::Error Commit() const;

 private:
  struct Entry {
    std::string table;
    std::string key;    // the id's JSON form
    toolkit::Value id;
    toolkit::M doc;     // absent: removed
    std::string programName;  // master tasks: the program name of the row
  };
  Entry* Find(const std::string& table, const std::string& key);
  const Entry* Find(const std::string& table, const std::string& key) const;
  void Put(const std::string& table, const toolkit::M& doc, const std::string& programName = "");

  dalven::ConnectionPtr conn_;
  // The master-task rebuilds of a program name are serialised within the process (remap.h): the unit
  // holds the program name's lock from its read to the end of the unit.
  std::set<std::string> lockedPrograms_;
  std::vector<std::shared_ptr<std::mutex>> programMutexes_;
  std::vector<std::unique_lock<std::mutex>> programLocks_;
  std::vector<Entry> staged_;             // in the order of first staging
  std::vector<InitiativeModel> records_;  // the staged initiative records, in the order of first staging
};

}  // namespace rudev::controllers::initiative
