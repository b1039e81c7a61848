/*
 * Adds and retires the tracker rows of initiatives, and rates a task's slippage from its dates.
 * Adding and removing both start with FindActive, which looks up the rows of a name that are not
 * marked removed. SaveInitiativeTracker inserts what InitiativeTrackerRowToAdd builds;
 * InitiativeTrackerRemoval makes the same lookup as RemoveInitiativeTracker but hands the changes
 * back for the caller to store.
 */
#include "apps/rud-ev/helper/tracker.h"

#include <vector>

#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace rudev::helper {

namespace {

constexpr const char* kTable = "InitiativeTracker";

// Midnight of 1 January of year 1 in the server's zone.
toolkit::Time NotRemovedTime() {
  // The offset comes from a default Time and not from the present moment, so the marker does not
  // shift when daylight saving starts or ends.
  const toolkit::Time zone = toolkit::Time().Local();
  return toolkit::Time::Date(1, 1, 1, 0, 0, 0, 0, zone.Offset(), zone.Abbr());
}

std::string TextOf(const toolkit::M& row, const char* key) {
  // A value of another type is not converted: a number under the key reads as "".
  toolkit::Value v = row.Get(key);
  return v.IsString() ? v.Str() : std::string();
}

// The active rows of the name: (rows, whether the lookup could be made, the read's error).
struct ActiveRows {
  std::vector<toolkit::M> rows;
  bool started = false;
  toolkit::Error err;
};

ActiveRows FindActive(const dalven::ConnectionPtr& conn, const std::string& name, bool nameOnly) {
  ActiveRows out;
  if (!conn) {
    out.err = toolkit::Error("No connection");
    return out;
  }
  auto q = conn->NewQuery()->From(kTable)->Where(dalven::Eq("InitiativeName", name), dalven::Eq("IsRemoved", false));
  // Adding only asks whether a row exists, so the name is enough. Both removals need the "_id"
  // values, and InitiativeTrackerRemoval copies the whole first row.
  if (nameOnly) q->Select("InitiativeName");
  out.err = appshared::ReadAll(q, &out.rows, &out.started);
  if (out.err) out.rows.clear();
  return out;
}

}  // namespace

std::pair<toolkit::M, toolkit::Error> InitiativeTrackerRowToAdd(const dalven::ConnectionPtr& conn, const toolkit::M& row) {
  const std::string name = TextOf(row, "InitiativeName");
  ActiveRows found = FindActive(conn, name, true);
  if (!found.started) return {toolkit::M::Nil(), found.err};
  if (!found.rows.empty()) return {toolkit::M::Nil(), toolkit::Error()};
  toolkit::M tracker{{"_id", toolkit::Value(toolkit::ObjectId::New())},
                     {"FileSource", TextOf(row, "FileSource")},
                     {"InsertBy", TextOf(row, "InsertBy")},
                     {"InitiativeType", TextOf(row, "InitiativeType")},
                     {"InitiativeName", name},
                     {"ClarityID", TextOf(row, "ClarityID")},
                     {"InitiativeID", TextOf(row, "InitiativeID")},
                     {"IsRemoved", false},
                     {"InsertOn", toolkit::Value(toolkit::Time::Now())},
                     {"RemovedOn", toolkit::Value(NotRemovedTime())},
                     {"RemovedBy", std::string()}};
  return {tracker, toolkit::Error()};
}

toolkit::Error SaveInitiativeTracker(const dalven::ConnectionPtr& conn, const toolkit::M& row) {
  auto [tracker, err] = InitiativeTrackerRowToAdd(conn, row);
  // An absent row without an error means the name already has an active row, so the empty err
  // returned here reports success with nothing written.
  if (err || tracker.IsNil()) return err;
  auto q = conn->NewQuery()->From(kTable)->Insert();
  toolkit::Error ierr = q->Exec(toolkit::M{{"data", toolkit::Value(tracker)}});
  q->Close();
  return ierr;
}

std::pair<TrackerRemoval, toolkit::Error> InitiativeTrackerRemoval(const dalven::ConnectionPtr& conn, const toolkit::M& row) {
  TrackerRemoval out;
  const std::string name = TextOf(row, "InitiativeName");
  ActiveRows found = FindActive(conn, name, false);
  if (found.err) return {out, found.err};
  if (found.rows.empty()) return {out, toolkit::Error()};
  // The marks go into a separate map, which leaves the row in found.rows as it was read. The copy
  // keeps the row's "_id", so the caller can store it over the row it came from.
  toolkit::M marked;
  for (const toolkit::MapEntry& e : found.rows.front().Entries()) marked.Set(e.key, e.value);
  marked.Set("RemovedBy", TextOf(row, "RemovedBy"));
  marked.Set("RemovedOn", toolkit::Value(toolkit::Time::Now()));
  marked.Set("IsRemoved", true);
  out.Marked = marked;
  // Row 0 is the one marked removed, so the rest start at 1: of three active rows, the ids of rows
  // 1 and 2 go into Others.
  for (size_t i = 1; i < found.rows.size(); ++i) out.Others.push_back(found.rows[i].Get("_id"));
  return {out, toolkit::Error()};
}

toolkit::Error RemoveInitiativeTracker(const dalven::ConnectionPtr& conn, const toolkit::M& row) {
  const std::string name = TextOf(row, "InitiativeName");
  ActiveRows found = FindActive(conn, name, false);
  if (found.err) return found.err;
  if (found.rows.empty()) return toolkit::Error();
  const toolkit::Value firstId = found.rows.front().Get("_id");
  // Matching on "_id" limits the update to one row; matching on the name would also touch its
  // duplicates.
  auto update = conn->NewQuery()->From(kTable)->Where(dalven::Eq("_id", firstId))->Update();
  // Without upsert, a row that has vanished since the lookup is not created again with just these
  // three fields.
  update->SetConfig(dalven::SettingUpsert, toolkit::Value(false));
  toolkit::Error err = update->Exec(toolkit::M{
      {"data", toolkit::Value(toolkit::M{{"RemovedBy", TextOf(row, "RemovedBy")},
                                         {"RemovedOn", toolkit::Value(toolkit::Time::Now())},
                                         {"IsRemoved", true}})}});
  update->Close();
  if (err) return err;
  toolkit::List others;
  for (size_t i = 1; i < found.rows.size(); ++i) others.push_back(found.rows[i].Get("_id"));
  // With a single active row the work ends here, and no delete with an empty id list is sent.
  if (others.empty()) return toolkit::Error();
  auto remove = conn->NewQuery()->From(kTable)->Where(dalven::InList("_id", others))->Delete();
  err = remove->Exec(toolkit::M());
  remove->Close();
  return err;
}

std::string CheckingSlippageStatus(const MasterTaskModel& task, const toolkit::Time& now) {
  // This test comes first, so it holds for live tasks too: planned for 1 May with a latest date of
  // 10 May is a delay even with status "C".
  if (task.LatestGoLiveDate.After(task.GoLiveDate)) return kSlippageDelay;
  // This must come before the "Ahead" test. Planned for 1 June, latest date 10 May and now 20 May,
  // a task that is not "C" is a delay, while one with "C" is ahead. The IsZero check keeps an
  // unset date from counting as one that has passed.
  if (task.TaskStatus != "C" && !task.LatestGoLiveDate.IsZero() && task.LatestGoLiveDate.Before(now))
    return kSlippageDelay;
  if (task.LatestGoLiveDate.Before(task.GoLiveDate)) return kSlippageAhead;
  return kSlippageNone;
}

}  // namespace rudev::helper
