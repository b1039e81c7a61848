// The base collections of a hosted application (preparingBaseDataForApps), the tag remapping of its
// initiatives and the two collection helpers of ApplicationController.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/applications/app_setup_support.h"
#include "apps/duv-ev/controllers/applications/application_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/masters.h"
#include "apps/duv-ev/models/scorecard.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"

namespace duvev::controllers {

namespace {

using appsetup::RemoveRowsExcept;
using appsetup::UpsertRow;
using toolkit::Error;
using toolkit::M;
using toolkit::Value;

// Initiative rows are examined for the flag fields Tag1 to Tag10; remapInitiativeTags uses this
// bound both for its early exit and for its loop.
constexpr int kTagFlags = 10;

// Gives every entry without an id the code `prefix` followed by its position counted from 1; a code
// that another entry of the list holds already is passed over for the next free number.
template <class T>
void FillPositionalIDs(std::vector<T>& list, const std::string& prefix) {
  // The codes already given are gathered before any is made, so an explicit code further down the
  // list is respected too.
  std::set<std::string> held;
  for (const auto& e : list)
    if (!e.ID.empty()) held.insert(e.ID);
  for (size_t i = 0; i < list.size(); ++i) {
    if (!list[i].ID.empty()) continue;
    // The search starts at the entry's own position and moves up. With prefix "LC" and the ids "",
    // "LC1", "", "LC2", the first entry tries 1 and 2 and becomes LC3; the third then finds LC3
    // held and becomes LC4.
    size_t n = i + 1;
    while (held.count(prefix + std::to_string(n))) ++n;
    list[i].ID = prefix + std::to_string(n);
    // Without this a later entry could be given the code just made.
    held.insert(list[i].ID);
  }
}

// Takes the first entry equal to `id` off the list.
void TakeOff(std::vector<std::string>& list, const std::string& id) {
  auto it = std::find(list.begin(), list.end(), id);
  // An id that is not in the list is the normal case for a newly added entry and changes nothing.
  if (it != list.end()) list.erase(it);
}

// The first row of the collection whose `key` equals `value`; false when there is none.
template <class T>
std::pair<bool, Error> SetupReadOne(const dalven::ConnectionPtr& conn, const std::string& collection, const std::string& key,
                               const std::string& value, T* row) {
  // Rows go into a local list first, so `*row` stays untouched when the read fails or finds
  // nothing.
  std::vector<T> rows;
  if (Error ferr = controllers::ReadAll(conn->NewQuery()->From(collection)->Where(dalven::Eq(key, value))->Take(1), &rows))
    return {false, ferr};
  if (rows.empty()) return {false, Error()};
  *row = rows.front();
  return {true, Error()};
}

template <class T>
std::pair<std::vector<T>, Error> SetupReadAll(const dalven::ConnectionPtr& conn, const std::string& collection) {
  // After a failure the returned rows are whatever had been read by then, so callers test the
  // error before using them.
  std::vector<T> rows;
  Error ferr = controllers::ReadAll(conn->NewQuery()->From(collection), &rows);
  return {rows, ferr};
}

// One year's category collection while the categories are merged.
struct CategoryYear {
  int64_t year = 0;
  std::string categories;          // tb_<app>_<year>_BusinessDriverL1
  std::string summary;             // tb_<app>_<year>_SummaryBusinessDriver
  // Starts with the idx of each stored row and loses those the scorecard still lists; what remains
  // at the end is deleted.
  std::vector<std::string> leftover;  // category ids not listed (yet)
  // Consulted when a new row needs a number: UpsertRow replaces by "_id", so a number already in
  // use would overwrite another category.
  std::set<int> usedIDs;           // record ids held in the collection
};

}  // namespace

// Brings the application's own collections in line with `app`: listed rows are written first, then
// rows no longer listed are removed. A failed connection, read or write returns at once and leaves
// the earlier writes in place, while a failed removal is only remembered. `app` is changed on the
// way, as missing stage, category, region, segment and assignment ids are filled in and drivers
// are renumbered, so the caller must store it afterwards to keep those ids.
Error ApplicationController::preparingBaseDataForApps(ApplicationModel& app) {
  const std::string appID = app.ID.Hex();
  const std::string lifeCycleTable = Base->AppTableNameNoKey(appID, "MasterLifeCycle");
  const std::string regionTable = Base->AppTableNameNoKey(appID, "Region");
  const std::string tagTable = Base->AppTableNameNoKey(appID, "InitiativeTags");
  const std::string segmentTable = Base->AppTableNameNoKey(appID, "ss_segment");
  const std::string assignmentTable = Base->AppTableNameNoKey(appID, "ss_product_assignment");
  const bool pooling = Base->Ctx && Base->Ctx->Pooling();

  auto [conn, cerr] = Base->PrepareConnection();
  if (cerr) return cerr;
  ConnectionCloser closer(conn);

  Error removal;  // the last failed removal; the seeding goes on after one
  auto removed = [&](Error err) {
    if (err) removal = err;
  };

  // Life cycle: listed stages updated or added, the others removed.
  auto [stages, serr] = SetupReadAll<ApiLifeCycleModel>(conn, lifeCycleTable);
  if (serr) return serr;
  std::vector<std::string> leftoverStages;
  for (const auto& s : stages) leftoverStages.push_back(s.LifeCycleId);
  FillPositionalIDs(app.LifeCycle, "LC");
  for (const auto& stage : app.LifeCycle) {
    TakeOff(leftoverStages, stage.ID);
    ApiLifeCycleModel row;
    // The stage is looked up by its code but written by its record id. A found row therefore keeps
    // its record id and is replaced; without the lookup each run would add a second row for the
    // same stage.
    auto [found, rerr] = SetupReadOne(conn, lifeCycleTable, "Id", stage.ID, &row);
    if (rerr) return rerr;
    if (!found) {
      row = ApiLifeCycleModel();
      row.Id = toolkit::ObjectId::New();
    }
    row.LifeCycleId = stage.ID;
    row.Name = stage.Name;
    row.Seq = stage.Seq;
    if (auto err = UpsertRow(conn, pooling, lifeCycleTable, Value(row.Id), Value(row))) return err;
  }

  // Yearly categories and summary rows.
  std::vector<CategoryYear> years;
  // Both ends are included: 2020 to 2022 gives three years. When PeriodFrom lies after PeriodTo
  // there are no years, and no category or summary row is written.
  for (int64_t y = app.PeriodFrom; y <= app.PeriodTo; ++y) {
    CategoryYear cy;
    cy.year = y;
    cy.categories = Base->SCTableNameNoKey(y, appID, "BusinessDriverL1");
    cy.summary = Base->SCTableNameNoKey(y, appID, "SummaryBusinessDriver");
    auto [rows, rerr] = SetupReadAll<BusinessDriverL1Model>(conn, cy.categories);
    if (rerr) return rerr;
    for (const auto& r : rows) {
      cy.leftover.push_back(r.Idx);
      cy.usedIDs.insert(r.Id);
    }
    years.push_back(std::move(cy));
  }
  FillPositionalIDs(app.Scorecard, "TBD");
  toolkit::List summaryIDs;
  // Runs on across all categories, and each driver's earlier code is overwritten. Two categories
  // with two and one drivers give BD1, BD2 and BD3.
  int driverNumber = 0;
  for (size_t p = 0; p < app.Scorecard.size(); ++p) {
    ScorecardModel& category = app.Scorecard[p];
    for (auto& cy : years) {
      TakeOff(cy.leftover, category.ID);
      BusinessDriverL1Model row;
      auto [found, rerr] = SetupReadOne(conn, cy.categories, "idx", category.ID, &row);
      if (rerr) return rerr;
      if (!found) {
        row = BusinessDriverL1Model();
        // The number wanted is the category's position from 0, moved up past those in use this
        // year: position 1 with 0, 1 and 2 held gives 3. The years are numbered separately, so one
        // category may have different record ids in different years.
        int id = static_cast<int>(p);
        while (cy.usedIDs.count(id)) ++id;
        row.Id = id;
      }
      cy.usedIDs.insert(row.Id);
      row.Idx = category.ID;
      row.Name = category.Name;
      row.Seq = category.Seq;
      if (auto err = UpsertRow(conn, pooling, cy.categories, Value(row.Id), Value(row))) return err;
    }
    for (auto& driver : category.BusinessDriver) {
      driver.ID = "BD" + std::to_string(++driverNumber);
      SummaryBusinessDriverModel summary;
      // Summary rows get a new id on every run and are never matched with stored ones. The removal
      // further down clears the previous run's rows, and would clear these as well if their ids
      // were not collected in summaryIDs.
      summary.Id = toolkit::ObjectId::New();
      summary.Idx = driver.ID;
      summary.Name = driver.Name;
      summary.Seq = static_cast<int32_t>(driver.Seq);
      summary.Type = "Key Enablers";
      summary.Parentid = category.ID;
      summary.Parentname = category.Name;
      summaryIDs.push_back(Value(summary.Id));
      for (const auto& cy : years)
        if (auto err = UpsertRow(conn, pooling, cy.summary, Value(summary.Id), Value(summary))) return err;
    }
  }

  // Removals start only after every stage, category and summary write has succeeded, so a failed
  // write leaves the old rows standing.
  for (const auto& id : leftoverStages) {
    auto q = conn->NewQuery()->From(lifeCycleTable)->Where(dalven::Eq("Id", id))->SetConfig("pooling", pooling)
                 ->SetConfig("multiexec", true)->Delete();
    removed(q->Exec(M()));
    q->Close();
  }
  for (const auto& cy : years) {
    for (const auto& idx : cy.leftover) {
      auto q = conn->NewQuery()->From(cy.categories)->Where(dalven::Eq("idx", idx))->SetConfig("pooling", pooling)
                   ->SetConfig("multiexec", true)->Delete();
      removed(q->Exec(M()));
      q->Close();
    }
    // The same summary ids were written for every year, so one keep list serves all the yearly
    // collections. Without drivers the list is empty and the collection is emptied.
    removed(RemoveRowsExcept(conn, pooling, cy.summary, summaryIDs));
  }

  // Regions from the geography rows.
  toolkit::List regionIDs;
  for (auto& geo : app.Geography) {
    // The new id is put back into `app`, so that a later run with the stored application updates
    // this region instead of replacing it by another.
    if (geo.ID.IsZero()) geo.ID = toolkit::ObjectId::New();
    RegionModel region;
    region.Id = geo.ID;
    region.Major_Region = geo.Region_Cluster;
    region.Region = geo.Region;
    region.Country = geo.Country;
    region.CountryCode = geo.Country_Abbreviation;
    // A disabled geography keeps its region row, marked as deleted; only a geography gone from the
    // list loses the row.
    region.IsDeleted = !geo.Enable;
    if (auto err = UpsertRow(conn, pooling, regionTable, Value(region.Id), Value(region))) return err;
    regionIDs.push_back(Value(region.Id));
  }
  removed(RemoveRowsExcept(conn, pooling, regionTable, regionIDs));

  toolkit::List tagIDs;
  for (const auto& tag : app.InitiativeTags) {
    InitiativeTagsModel row;
    // Tags carry no id over from the application, so each run writes a new set and the removal
    // below drops the previous one.
    row.Id = toolkit::ObjectId::New();
    row.Icon = tag.Icon;
    row.Name = tag.Name;
    row.Enable = tag.Enable;
    if (auto err = UpsertRow(conn, pooling, tagTable, Value(row.Id), Value(row))) return err;
    tagIDs.push_back(Value(row.Id));
  }
  removed(RemoveRowsExcept(conn, pooling, tagTable, tagIDs));

  toolkit::List segmentIDs;
  // Either flag is enough to keep segments. With both off the keep list stays empty and the
  // removal below empties the segment collection.
  if (app.UserMetric.Roles.Segment || app.UserMetric.Users.Segment) {
    for (auto& segment : app.Segment) {
      if (segment.ID.IsZero()) segment.ID = toolkit::ObjectId::New();
      if (auto err = UpsertRow(conn, pooling, segmentTable, Value(segment.ID), Value(segment))) return err;
      segmentIDs.push_back(Value(segment.ID));
    }
  }
  removed(RemoveRowsExcept(conn, pooling, segmentTable, segmentIDs));

  toolkit::List assignmentIDs;
  // Only the flag under Users counts here; when it is off, the stored assignments are all removed.
  if (app.UserMetric.Users.ProductAssignment) {
    for (auto& assignment : app.ProductAssignment) {
      if (assignment.ID.IsZero()) assignment.ID = toolkit::ObjectId::New();
      if (auto err = UpsertRow(conn, pooling, assignmentTable, Value(assignment.ID), Value(assignment))) return err;
      assignmentIDs.push_back(Value(assignment.ID));
    }
  }
  removed(RemoveRowsExcept(conn, pooling, assignmentTable, assignmentIDs));
  return removal;
}

// Turns off the tag flags of stored initiatives that lie beyond the number of configured tags.
// With 7 tags configured, Tag8, Tag9 and Tag10 are cleared and Tag1 to Tag7 are left as they are.
Error ApplicationController::remapInitiativeTags(const ApplicationModel& app) {
  const size_t configured = app.InitiativeTags.size();
  if (configured >= static_cast<size_t>(kTagFlags)) return Error();
  const std::string table = Base->AppTableNameNoKey(app.ID.Hex(), "Initiative");
  const bool pooling = Base->Ctx && Base->Ctx->Pooling();
  auto [conn, cerr] = Base->PrepareConnection();
  if (cerr) return cerr;
  auto [rows, rerr] = ReadAll(conn, table);
  if (rerr) {
    conn->Close();
    return rerr;
  }
  Error failure;
  for (const auto& row : rows) {
    M cleared;
    for (int n = static_cast<int>(configured) + 1; n <= kTagFlags; ++n) {
      std::string key = "Tag" + std::to_string(n);
      const Value* v = row.Find(key);
      // Only flags that are on are collected, so a row without such flags costs no write.
      if (v && v->Bool()) cleared.Set(key, Value(false));
    }
    if (cleared.Len() == 0) continue;
    const Value* id = row.Find("_id");
    if (!id) continue;
    // This write does not go through UpsertRow, so the write fault is asked here. Leaving the loop
    // by break rather than by return lets the connection be closed below.
    if ((failure = appsetup::WriteFaultFor(table, Value(cleared)))) break;
    auto q = conn->NewQuery()->From(table)->Where(dalven::Eq("_id", *id))->SetConfig("pooling", pooling)
                 ->SetConfig("multiexec", true)->Update();
    failure = q->Exec(M{{"data", Value(cleared)}});
    q->Close();
    if (failure) break;
  }
  conn->Close();
  return failure;
}

// Deletes all documents of the table, but only with forceClear; without it nothing is touched and
// true just means that a connection was obtained.
bool ApplicationController::clearTable(const std::string& tableName, bool forceClear) {
  return AvoidPanic([&]() -> bool {
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return false;
    bool ok = true;
    if (forceClear) {
      auto q = conn->NewQuery()->From(tableName)->SetConfig("pooling", Base->Ctx && Base->Ctx->Pooling())->Delete();
      ok = !q->Exec(M());
      q->Close();
    }
    conn->Close();
    return ok;
  });
}

// False is also the answer when the connection or the query fails, so it does not prove that the
// table holds rows. One row is enough to decide, hence the limit.
bool ApplicationController::isTableEmpty(const std::string& tableName) {
  return AvoidPanic([&]() -> bool {
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return false;
    auto q = conn->NewQuery()->From(tableName)->Take(1);
    auto [cur, err] = q->Cursor();
    bool empty = !err && cur && cur->Count() == 0;
    if (cur) cur->Close();
    q->Close();
    conn->Close();
    return empty;
  });
}

}  // namespace duvev::controllers
