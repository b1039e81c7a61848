// The rights rows ("acl_accessibility") and grants of a role save of a business application, worked
// out in memory and then written as one change:
//   - PrepareRoleRows gives every posted row a fresh id and the role id, opens a row that holds a right,
//     opens the parent row of an open folder row ("#"), and names the grants the rows give (every open
//     row's access id and non-empty parent id, and "LOGOUT" always);
//   - ReplaceRoleRows writes each new row once, removes the role's earlier rows by id, and stores the
//     role (before the removals or last, as the application does it); a failure at any step removes the
//     rows it wrote, puts back the earlier rows it removed and takes back the role, so the role keeps its
//     previous rights, and answers the failure.
// The applications differ in their row record and in which flags open a row: both are passed in. Two
// saves of one role are kept apart by RoleSaveLock.
//
// Templates over the application's row record; safe from any thread for distinct rows.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "apps/shared/store_reads.h"
#include "dalven/connection.h"
#include "dalven/filter.h"
#include "orm/data_context.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"

namespace appshared {

// Whether a rights row holds any right but Masked in any of its scopes: such a row is stored open.
template <class Row>
bool RowOpensAnyRight(const Row& row) {
  auto any = [](const auto& v) { return v.Create || v.Read || v.Update || v.Delete || v.Owned || v.Curtain || v.Upload; };
  return any(row.Global) || any(row.Region) || any(row.Country);
}

// The rows of a prepared save and the access ids they grant, in the order first given.
template <class Row>
struct PreparedRoleRows {
  std::vector<Row> rows;
  std::vector<std::string> grants;
};

// The posted rows made ready to store for the role. `opens(row)` tells whether the row's flags open it
// (a row posted open stays open). A folder's parent is stored as the first row posted for that access
// id under the id of the last one, open.
template <class Row, class Opens>
PreparedRoleRows<Row> PrepareRoleRows(std::vector<Row> rows, const std::string& roleID, Opens opens) {
  PreparedRoleRows<Row> out;
  std::set<std::string> granted;
  auto grant = [&](const std::string& id) {
    if (granted.insert(id).second) out.grants.push_back(id);
  };
  std::map<std::string, toolkit::ObjectId> idOfAccess;
  std::vector<std::string> parents;
  for (Row& row : rows) {
    row.ID = toolkit::ObjectId::New();
    idOfAccess[row.AccessID] = row.ID;
    row.RoleID = roleID;
    if (opens(row)) row.AllowStatus = true;
    if (row.Url == "#" && row.AllowStatus && !row.ParentID.empty() &&
        std::find(parents.begin(), parents.end(), row.ParentID) == parents.end())
      parents.push_back(row.ParentID);
    if (row.AllowStatus || row.AccessID == "LOGOUT") {
      grant(row.AccessID);
      if (!row.ParentID.empty()) grant(row.ParentID);
    }
  }
  for (const std::string& parent : parents) {
    auto first = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.AccessID == parent; });
    if (first == rows.end()) continue;  // a parent no posted row carries
    Row reopened = *first;
    reopened.ID = idOfAccess[parent];
    reopened.AllowStatus = true;
    for (Row& row : rows)
      if (row.ID == reopened.ID) row = reopened;
  }
  out.rows = std::move(rows);
  return out;
}

// When the role record is written: after the new rows and before the earlier rows go, or last.
enum class RoleWriteAt { BeforeRemoval, Last };

// Removes one row of the table by its "_id".
toolkit::Error DeleteRowByID(const dalven::ConnectionPtr& conn, const std::string& table, const toolkit::Value& id);
// Puts rows back into the table as they were read.
void PutRowsBack(const dalven::ConnectionPtr& conn, const std::string& table, const std::vector<toolkit::M>& rows);

// Writes `fresh` (each once), removes `earlier` (the role's stored rows, as read) by id from `table`,
// and calls `saveRole` at `at`. On a failure `undoRole` is called when the role was saved, the written
// rows are removed and the removed rows put back; the failure is answered.
template <class Row>
toolkit::Error ReplaceRoleRows(orm::DataContext& ctx, const dalven::ConnectionPtr& conn, const std::string& table,
                               std::vector<Row>& fresh, const std::vector<toolkit::M>& earlier, RoleWriteAt at,
                               const std::function<toolkit::Error()>& saveRole,
                               const std::function<void()>& undoRole) {
  size_t written = 0;
  std::vector<toolkit::M> removed;
  bool roleSaved = false;
  auto fail = [&](toolkit::Error err) {
    if (roleSaved && undoRole) undoRole();
    for (size_t i = 0; i < written && i < fresh.size(); ++i) (void)ctx.Delete(fresh[i]);
    PutRowsBack(conn, table, removed);
    return err;
  };
  for (Row& row : fresh) {
    if (toolkit::Error err = ctx.Save(row)) return fail(err);
    ++written;
  }
  if (at == RoleWriteAt::BeforeRemoval) {
    if (toolkit::Error err = saveRole()) return fail(err);
    roleSaved = true;
  }
  for (const toolkit::M& old : earlier) {
    if (toolkit::Error err = DeleteRowByID(conn, table, old.Get("_id"))) return fail(err);
    removed.push_back(old);
  }
  if (at == RoleWriteAt::Last)
    if (toolkit::Error err = saveRole()) return fail(err);
  return {};
}

// The role a save stores: `start` (the stored role for a change; for a new one a blank role, or the keys
// of a stored one the application keeps) with the form's title, state, owner, types and configurations,
// the role id, the application as its one application and no grants yet (SaveRoleWithRows names them).
template <class GroupT>
GroupT RoleToSave(GroupT start, const GroupT& in, const std::string& roleID, const std::string& application) {
  start.ID = roleID;
  start.Title = in.Title;
  start.Enable = in.Enable;
  start.Owner = in.Owner;
  start.GroupType = in.GroupType;
  start.GroupConf = in.GroupConf;
  start.MemberConf = in.MemberConf;
  start.IsPartOfInitiativeOwner = in.IsPartOfInitiativeOwner;
  start.Applications = {application};
  start.Grants.clear();
  return start;
}

// A role saved with its rights rows: the posted rows prepared for it (PrepareRoleRows, a row with any
// right open), a full grant (create, read, update and delete) on each access id they grant, and the
// role's earlier rows in `table` replaced by them (ReplaceRoleRows, `saveRole` at `at`, `undoRole` on a
// failure). A failed read of the earlier rows is answered before anything is written.
template <class Row, class GroupT>
toolkit::Error SaveRoleWithRows(orm::DataContext& ctx, const dalven::ConnectionPtr& conn, const std::string& table,
                                std::vector<Row> posted, GroupT& role, RoleWriteAt at,
                                const std::function<toolkit::Error()>& saveRole, const std::function<void()>& undoRole) {
  constexpr int64_t kFullAccess = 15;
  auto [earlier, err] = ReadAll(conn, table, {dalven::Eq("roleid", role.ID)});
  if (err) return err;
  auto prepared = PrepareRoleRows(std::move(posted), role.ID, [](const Row& r) { return RowOpensAnyRight(r); });
  for (const std::string& id : prepared.grants) role.Grant(id, kFullAccess);
  return ReplaceRoleRows(ctx, conn, table, prepared.rows, earlier, at, saveRole, undoRole);
}

// The lock that keeps two saves (or a save and a removal) of one role of the application apart while it
// lives; saves of other roles do not wait.
class RoleSaveLock {
 public:
  RoleSaveLock(const std::string& application, const std::string& roleID);
  ~RoleSaveLock();
  RoleSaveLock(const RoleSaveLock&) = delete;
  RoleSaveLock& operator=(const RoleSaveLock&) = delete;

 private:
  std::shared_ptr<std::mutex> mutex_;
};

}  // namespace appshared
