/*
 * Keeps one entry per table and id, so staging a document again replaces its earlier state and
 * Commit sends the last one only. An entry with a nil document stands for a delete. Reads lay the
 * entries over the stored rows: a staged state wins over the stored one, and rows not among the
 * stored ones come last. Initiatives are also kept as typed records beside their documents, and
 * StageRecord updates both. Staging only reads the store; the writes wait for Commit.
 */
#include "apps/rud-ev/controllers/initiative/save_unit.h"

#include <set>

#include "apps/rud-ev/controllers/initiative/remap.h"
#include "apps/rud-ev/helper/tracker.h"
#include "apps/shared/declared_keys.h"
#include "apps/shared/named_lock.h"
#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/json.h"
#include "toolkit/value.h"

namespace rudev::controllers::initiative {

namespace {

using toolkit::M;
using toolkit::Value;

constexpr const char* kUnitInitiatives = "Initiative";
constexpr const char* kUnitMasterTasks = "MasterTask";
constexpr const char* kUnitTracker = "InitiativeTracker";

// Find compares this text. StageRecord builds it from the record's id and Put from the document's
// _id, so both have to go through here to meet.
std::string KeyOf(const Value& id) { return toolkit::Jsonify(id); }

}  // namespace

SaveUnit::SaveUnit(dalven::ConnectionPtr conn) : conn_(std::move(conn)) {}

// The pointer leads into staged_ and holds only until the next entry is added. A master-task entry
// may be a removed one, with a nil doc.
SaveUnit::Entry* SaveUnit::Find(const std::string& table, const std::string& key) {
  for (Entry& s : staged_)
    if (s.table == table && s.key == key) return &s;
  return nullptr;
}

const SaveUnit::Entry* SaveUnit::Find(const std::string& table, const std::string& key) const {
  for (const Entry& s : staged_)
    if (s.table == table && s.key == key) return &s;
  return nullptr;
}

void SaveUnit::Put(const std::string& table, const M& doc, const std::string& programName) {
  const std::string key = KeyOf(doc.Get("_id"));
  if (Entry* s = Find(table, key)) {
    // The entry keeps its place in the order and its first programName; a removed row staged again
    // turns back into a save.
    s->doc = doc;
    return;
  }
  staged_.push_back(Entry{table, key, doc.Get("_id"), doc, programName});
}

const InitiativeModel* SaveUnit::Staged(const toolkit::ObjectId& id) const {
  for (const InitiativeModel& r : records_)
    if (r.Id.Hex() == id.Hex()) return &r;
  return nullptr;
}

// With A and B stored under "7", B staged with "9" and a new C staged with "7", Group("7") gives A
// and C: B's staged number no longer matches, and C is appended from records_.
std::pair<std::vector<InitiativeModel>, toolkit::Error> SaveUnit::Group(const std::string& initiativeID) const {
  std::vector<InitiativeModel> stored;
  auto q = conn_->NewQuery()->From(kUnitInitiatives)->Where(dalven::Eq("InitiativeID", Value(initiativeID)));
  if (auto err = appshared::ReadAll(q, &stored)) return {{}, err};
  std::vector<InitiativeModel> group;
  std::set<std::string> seen;
  for (const InitiativeModel& r : stored) {
    seen.insert(r.Id.Hex());
    if (const InitiativeModel* s = Staged(r.Id)) {
      if (s->InitiativeID == initiativeID) group.push_back(*s);
    } else {
      group.push_back(r);
    }
  }
  for (const InitiativeModel& r : records_)
    if (r.InitiativeID == initiativeID && !seen.count(r.Id.Hex())) group.push_back(r);
  return {std::move(group), toolkit::Error()};
}

toolkit::Error SaveUnit::StageRecord(const InitiativeModel& r) {
  const std::string key = KeyOf(Value(r.Id));
  // A record staged before builds on its staged document, otherwise on the stored one; the base
  // stays nil for a new document.
  M base = M::Nil();
  if (const Entry* s = Find(kUnitInitiatives, key)) {
    base = s->doc;
  } else {
    auto [rows, err] = appshared::ReadAll(conn_, kUnitInitiatives, {dalven::Eq("_id", Value(r.Id))});
    if (err) return err;
    if (!rows.empty()) base = rows.front();
  }
  auto [doc, err] = appshared::DocumentWithDeclaredKeys(base, Value(&r));
  if (err) return err;
  Put(kUnitInitiatives, doc);
  bool replaced = false;
  for (InitiativeModel& s : records_)
    if (s.Id.Hex() == r.Id.Hex()) {
      s = r;
      replaced = true;
    }
  if (!replaced) records_.push_back(r);
  return toolkit::Error();
}

toolkit::Error SaveUnit::StageMasterTasks(const InitiativeModel& r) {
  // insert reports true only for a name new to this unit, as locking the same std::mutex twice in
  // one thread is undefined. The lock precedes the read below, so another rebuild under it cannot
  // change the rows in between.
  if (lockedPrograms_.insert(r.ProgramName).second) {
    programMutexes_.push_back(appshared::NamedMutex(kMasterTaskLockSpace, r.ProgramName));
    programLocks_.emplace_back(*programMutexes_.back());
  }
  // The program name's rows as the save sees them: the stored ones in store order with the staged
  // state of each, then the staged new ones.
  auto [stored, err] = appshared::ReadAll(conn_, kUnitMasterTasks, {dalven::Eq("ProgramName", Value(r.ProgramName))});
  if (err) return err;
  std::vector<M> current;
  std::set<std::string> seen;
  for (const M& doc : stored) {
    const std::string key = KeyOf(doc.Get("_id"));
    seen.insert(key);
    if (const Entry* s = Find(kUnitMasterTasks, key)) {
      // Leaves out a row that an earlier rebuild in this unit removed.
      if (!s->doc.IsNil() && s->doc.GetString("ProgramName") == r.ProgramName) current.push_back(s->doc);
    } else {
      current.push_back(doc);
    }
  }
  for (const Entry& s : staged_)
    if (s.table == kUnitMasterTasks && !s.doc.IsNil() && !seen.count(s.key) && s.doc.GetString("ProgramName") == r.ProgramName)
      current.push_back(s.doc);
  auto [writes, werr] = MasterTaskRebuildWrites(current, r);
  if (werr) return werr;
  for (const M& doc : writes.saved) Put(kUnitMasterTasks, doc, r.ProgramName);
  std::vector<Value> removed(writes.removed.begin(), writes.removed.end());
  for (const Value& id : writes.removedUntexted) removed.push_back(id);
  for (const Value& id : removed) {
    const std::string key = KeyOf(id);
    if (Entry* s = Find(kUnitMasterTasks, key)) {
      // The entry stays as a delete rather than being dropped, since the row may also be in the
      // store.
      s->doc = M::Nil();
    } else {
      staged_.push_back(Entry{kUnitMasterTasks, key, id, M::Nil(), r.ProgramName});
    }
  }
  return toolkit::Error();
}

toolkit::Error SaveUnit::StageTracker(const M& row) {
  const std::string name = row.GetString("InitiativeName");
  for (const Entry& s : staged_)
    if (s.table == kUnitTracker && !s.doc.IsNil() && s.doc.GetString("InitiativeName") == name) return toolkit::Error();
  auto [tracker, err] = helper::InitiativeTrackerRowToAdd(conn_, row);
  if (err) return err;
  // A nil row means there is nothing to add, which is no error.
  if (!tracker.IsNil()) Put(kUnitTracker, tracker);
  return toolkit::Error();
}

std::vector<std::pair<toolkit::ObjectId, toolkit::Time>> SaveUnit::Records() const {
  std::vector<std::pair<toolkit::ObjectId, toolkit::Time>> out;
  for (const InitiativeModel& r : records_) out.emplace_back(r.Id, r.Updated_Date);
  return out;
}

toolkit::Error SaveUnit::Commit() const {
  std::vector<dalven::UnitWrite> unit;
  // The initiative documents first (see the header), then the rest in staging order.
  for (const Entry& s : staged_)
    if (s.table == kUnitInitiatives) unit.push_back({dalven::PartSave, s.table, Value(s.doc), {}});
  for (const Entry& s : staged_) {
    if (s.table == kUnitInitiatives) continue;
    if (!s.doc.IsNil()) {
      unit.push_back({dalven::PartSave, s.table, Value(s.doc), {}});
      continue;
    }
    // Both conditions must match: a row stored under another program name is left in place.
    unit.push_back({dalven::PartDelete, s.table, Value(),
                    {dalven::And(dalven::Eq("ProgramName", Value(s.programName)), dalven::Eq("_id", s.id))}});
  }
  if (unit.empty()) return toolkit::Error();
  auto q = conn_->NewQuery();
  toolkit::Error err = q->ExecUnit(unit);
  q->Close();
  return err;
}

}  // namespace rudev::controllers::initiative
