#include "apps/rud-ev/controllers/initiative/remap.h"

#include <cstdio>
#include <map>
#include <mutex>

#include "apps/rud-ev/helper/tracker.h"
#include "apps/rud-ev/models/record_save.h"
#include "apps/shared/declared_keys.h"
#include "apps/shared/initiative_group.h"
#include "apps/shared/named_lock.h"
#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/object_id.h"

namespace rudev::controllers::initiative {

namespace {

constexpr const char* kInitiatives = "Initiative";
constexpr const char* kMasterTask = "MasterTask";

void PrintError(const toolkit::Error& err) { std::printf("ERR :  %s\n", err.Text().c_str()); }

// What a sibling keeps of its own: its id and its placement.
void KeepPlacement(const InitiativeModel& sibling, InitiativeModel* r) {
  r->Id = sibling.Id;
  r->LifeCycleId = sibling.LifeCycleId;
  r->SubLifeCycleId = sibling.SubLifeCycleId;
  r->BusinessDriverId = sibling.BusinessDriverId;
  r->BusinessDriverImpact = sibling.BusinessDriverImpact;
  r->Type = sibling.Type;
  r->BusinessImpact = sibling.BusinessImpact;
}

std::string Joined(const toolkit::NullableList<std::string>& texts) {
  std::string s;
  for (size_t i = 0; i < texts.size(); ++i) s += (i ? "," : "") + texts[i];
  return s;
}

// The rows of one program name as the store would hold them: saves replace or add by id, removals
// take the id out, the order is that of the first write still standing.
class RowsInMemory {
 public:
  void Save(const MasterTaskModel& row) {
    auto it = at_.find(row.Id);
    if (it != at_.end()) {
      rows_[it->second] = row;
      return;
    }
    at_[row.Id] = rows_.size();
    rows_.push_back(row);
  }
  void Remove(const std::string& id) {
    auto it = at_.find(id);
    if (it == at_.end()) return;
    size_t gone = it->second;
    at_.erase(it);
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(gone));
    for (auto& [key, index] : at_)
      if (index > gone) --index;
  }
  bool Holds(const std::string& id) const { return at_.count(id) != 0; }
  std::vector<MasterTaskModel> Rows() && { return std::move(rows_); }

 private:
  std::vector<MasterTaskModel> rows_;
  std::map<std::string, size_t> at_;
};

MasterTaskModel NewRow(const std::string& programName, const Milestone& m, const std::string& country,
                       std::string (*newID)()) {
  MasterTaskModel t;
  t.Id = newID();
  t.ProgramType = "Non-ITO";
  t.ProgramName = programName;
  t.ProjectName = m.ProjectName;
  t.TaskName = m.Name;
  t.TaskActualDate = t.GoLiveDate = t.LatestGoLiveDate = t.LatestTaskActualDate = m.EndDate;
  t.TaskBaselineDate = t.LatestTaskBaselineDate = m.StartDate;
  t.TaskStatus = m.Status.empty() ? "Not Started" : m.Status;
  t.MilestoneType = m.Type;
  // A go-live whose date has already passed without going live is late from the start.
  t.SlippageStatus = helper::CheckingSlippageStatus(t, toolkit::Time::Now());
  t.Country = country;
  return t;
}

MasterTaskModel UpdatedRow(MasterTaskModel t, const Milestone& m) {
  t.TaskActualDate = t.LatestGoLiveDate = t.LatestTaskActualDate = m.EndDate;
  t.LatestTaskBaselineDate = m.StartDate;
  if (t.ProgramType == "Non-ITO") {
    t.TaskBaselineDate = m.StartDate;
    t.GoLiveDate = m.EndDate;
  }
  t.MilestoneType = m.Type;
  t.Country = Joined(m.Country);
  t.TaskStatus = m.Completed ? "C" : m.Status;
  if (t.TaskStatus.empty()) t.TaskStatus = "Not Started";
  t.SlippageStatus = helper::CheckingSlippageStatus(t, toolkit::Time::Now());
  return t;
}

// The fields of a stored row that the rebuild reads (a text that is no text reads as "", a time that is
// no time as the zero time).
MasterTaskModel RowOf(const toolkit::M& doc) {
  MasterTaskModel t;
  auto text = [&](const char* key) {
    toolkit::Value v = doc.Get(key);
    return v.IsString() ? v.Str() : std::string();
  };
  auto time = [&](const char* key) { return doc.Get(key).AsTime(); };
  t.Id = text("_id");
  t.InitiativeID = text("InitiativeID");
  t.ProgramId = text("ProgramId");
  t.ProgramName = text("ProgramName");
  t.ProjectName = text("ProjectName");
  t.TaskName = text("TaskName");
  t.TaskActualDate = time("TaskActualDate");
  t.TaskBaselineDate = time("TaskBaselineDate");
  t.GoLiveDate = time("GoLiveDate");
  t.LatestGoLiveDate = time("LatestGoLiveDate");
  t.LatestTaskActualDate = time("LatestTaskActualDate");
  t.LatestTaskBaselineDate = time("LatestTaskBaselineDate");
  t.Country = text("Country");
  t.TaskStatus = text("TaskStatus");
  t.MilestoneType = text("MilestoneType");
  t.SlippageStatus = text("SlippageStatus");
  t.ProgramType = text("ProgramType");
  return t;
}

// Removes the program name's rows of the ids (texts, or the stored ids of rows whose id is no text).
toolkit::Error RemoveByID(const dalven::ConnectionPtr& conn, const std::string& programName,
                          const std::vector<std::string>& ids, const toolkit::List& otherIds = {}) {
  if (ids.empty() && otherIds.empty()) return {};
  toolkit::List list = otherIds;
  for (const auto& id : ids) list.push_back(toolkit::Value(id));
  auto q = conn->NewQuery()
               ->From(kMasterTask)
               ->Where(dalven::And(dalven::Eq("ProgramName", toolkit::Value(programName)), dalven::InList("_id", list)))
               ->Delete();
  toolkit::Error err = q->Exec();
  q->Close();
  return err;
}

// The rebuild's plan over the program name's stored documents, with each planned row's stored document
// by id in *before.
MasterTaskPlan PlanOverStored(const std::vector<toolkit::M>& stored, const InitiativeModel& r,
                              std::map<std::string, const toolkit::M*>* before, toolkit::List* untextedIds) {
  std::vector<MasterTaskModel> old;
  for (const auto& doc : stored) {
    MasterTaskModel row = RowOf(doc);
    if (row.Id.empty()) {  // an id that is no text matches no milestone: the row goes
      untextedIds->push_back(doc.Get("_id"));
      continue;
    }
    (*before)[row.Id] = &doc;
    old.push_back(std::move(row));
  }
  return PlanMasterTasks(r.ProgramName, r.Milestones, old, NewNonITOTaskID);
}

}  // namespace

std::string NewNonITOTaskID() { return "NonITO-" + toolkit::ObjectId::New().Hex(); }

void CopyToSiblings(const dalven::ConnectionPtr& conn, InitiativeModel* r) {
  appshared::initiative::GroupInMemory<InitiativeModel> group;
  auto q = conn->NewQuery()->From(kInitiatives)->Where(dalven::Eq("InitiativeID", toolkit::Value(r->InitiativeID)));
  if (auto err = appshared::ReadAll(q, &group.records)) {
    PrintError(err);
    return;
  }
  for (const auto& s : SiblingCopies(std::move(group.records), r))
    if (auto err = SaveRecord(conn, s)) PrintError(err);
}

std::vector<InitiativeModel> SiblingCopies(std::vector<InitiativeModel> records, InitiativeModel* r) {
  if (records.size() < 2) return {};
  appshared::initiative::GroupInMemory<InitiativeModel> group;
  group.records = std::move(records);
  group.Remap(r, KeepPlacement);
  return std::move(group.records);
}

std::pair<MasterTaskWrites, toolkit::Error> MasterTaskRebuildWrites(const std::vector<toolkit::M>& stored,
                                                                    const InitiativeModel& r) {
  std::map<std::string, const toolkit::M*> before;
  MasterTaskWrites out;
  MasterTaskPlan plan = PlanOverStored(stored, r, &before, &out.removedUntexted);
  for (const MasterTaskModel& row : plan.rows) {
    auto it = before.find(row.Id);
    auto [doc, err] = appshared::DocumentWithDeclaredKeys(it == before.end() ? toolkit::M::Nil() : *it->second,
                                                          toolkit::Value(&row));
    if (err) return {MasterTaskWrites(), err};
    out.saved.push_back(doc);
  }
  out.removed = std::move(plan.removed);
  return {std::move(out), toolkit::Error()};
}

MasterTaskPlan PlanMasterTasks(const std::string& programName, const toolkit::NullableList<Milestone>& milestones,
                               const std::vector<MasterTaskModel>& old, std::string (*newID)()) {
  RowsInMemory rows;
  for (const auto& m : milestones) {
    if (m.Country.empty()) {
      rows.Save(NewRow(programName, m, "", newID));
      continue;
    }
    for (const auto& c : m.Country) {
      bool found = false;
      for (const auto& o : old) {
        if (o.ProjectName != m.ProjectName || o.TaskName != m.Name) continue;
        if (o.Country != c) {
          rows.Save(UpdatedRow(o, m));
          found = true;
        } else {
          rows.Remove(o.Id);
        }
      }
      if (!found) rows.Save(NewRow(programName, m, c, newID));
    }
  }
  MasterTaskPlan plan;
  for (const auto& o : old)
    if (!rows.Holds(o.Id)) plan.removed.push_back(o.Id);
  plan.rows = std::move(rows).Rows();
  return plan;
}

toolkit::Error RebuildMasterTasks(const dalven::ConnectionPtr& conn, const InitiativeModel& r) {
  if (!conn) return toolkit::Error("No connection");
  std::shared_ptr<std::mutex> mutex = appshared::NamedMutex(kMasterTaskLockSpace, r.ProgramName);
  std::lock_guard<std::mutex> hold(*mutex);

  // The stored documents as they are (to put back whole on a failure) and as rows.
  std::vector<toolkit::M> stored;
  auto q = conn->NewQuery()->From(kMasterTask)->Where(dalven::Eq("ProgramName", toolkit::Value(r.ProgramName)));
  if (auto err = appshared::ReadAll(q, &stored)) return err;
  std::map<std::string, const toolkit::M*> before;
  // A row whose id is no text (or the empty text) cannot be stored again under its own id: it matches
  // no milestone and, as every old row that matches none, goes; its countries get rows of their own.
  toolkit::List untextedIds;
  MasterTaskPlan plan = PlanOverStored(stored, r, &before, &untextedIds);

  // Takes back the first `count` writes: a stored row gets its old document again, a new one goes.
  auto undo = [&](size_t count) {
    std::vector<std::string> added;
    for (size_t w = 0; w < count; ++w) {
      auto it = before.find(plan.rows[w].Id);
      if (it == before.end()) {
        added.push_back(plan.rows[w].Id);
        continue;
      }
      auto back = conn->NewQuery()->From(kMasterTask)->Save();
      if (auto err = back->Exec(toolkit::M{{"data", toolkit::Value(*it->second)}})) PrintError(err);
      back->Close();
    }
    if (auto err = RemoveByID(conn, r.ProgramName, added)) PrintError(err);
  };
  for (size_t w = 0; w < plan.rows.size(); ++w)
    if (auto err = SaveRecord(conn, plan.rows[w])) {
      undo(w);
      return err;
    }
  if (auto err = RemoveByID(conn, r.ProgramName, plan.removed, untextedIds)) {
    undo(plan.rows.size());
    return err;
  }
  return {};
}

}  // namespace rudev::controllers::initiative
