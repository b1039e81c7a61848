/*
 * Fills a store with menu items, a role with its rights rows, counters and a portal entry, each
 * looked up by its key before it is written. Most steps go through SeedTableHolds and SeedInsert
 * on the connection passed in, while roles, users and menu items are saved by the access control,
 * which takes no connection here. Both must therefore reach the same database for the lookups to
 * mean anything. Writes are separate and not rolled back, so a run that stops at an error leaves
 * its earlier records behind.
 */
#include "apps/shared/first_start_seed.h"

#include <algorithm>

#include "acl/v2/acl.h"
#include "dalven/cursor.h"
#include "dalven/query.h"
#include "toolkit/object_id.h"

namespace appshared {

namespace {

// The cursor is closed before the fetch error is returned, so it is released on failure as well.
template <class T>
toolkit::Error ReadModels(const T& model, const dalven::FilterPtr& filter, std::vector<T>* out) {
  auto [cur, err] = acl::v2::Find(model, filter);
  if (err) return err;
  toolkit::Error ferr = cur->Fetch(out, 0, true);
  cur->Close();
  return ferr;
}

// Rows are matched by role and access id together, so a run that stopped halfway can be repeated:
// rows already there are skipped and the others added.
toolkit::Error SeedRightsRows(const dalven::ConnectionPtr& aclConn, const SeedRole& role) {
  int64_t index = 0;
  for (const SeedItem& item : role.Rows) {
    // Counted before the lookup, so that a skipped row still uses up its position: with the first
    // row stored, the second still gets index 2.
    ++index;
    auto [held, err] = SeedTableHolds(aclConn, "acl_accessibility",
                                      {dalven::Eq("roleid", role.ID), dalven::Eq("accessid", item.AccessID)});
    if (err) return err;
    if (held) continue;
    toolkit::M row{{"_id", toolkit::Value(toolkit::ObjectId::New())},
                   {"roleid", role.ID},
                   {"accessid", item.AccessID},
                   {"title", item.Title},
                   {"url", item.Url},
                   {"parentid", item.Parent},
                   {"index", index},  // the landing page is the first allowed row by this key
                   {"allowstatus", true},
                   {"global", role.Scope},
                   {"region", role.Scope},
                   {"country", role.Scope}};
    if (auto ierr = SeedInsert(aclConn, "acl_accessibility", row)) return ierr;
  }
  return {};
}

}  // namespace

// Callers must look at the error before the flag, because a failed lookup also reports false.
std::pair<bool, toolkit::Error> SeedTableHolds(const dalven::ConnectionPtr& conn, const std::string& table,
                                               const dalven::Filters& where) {
  auto q = conn->NewQuery()->From(table);
  if (!where.empty()) q = q->Where(where);
  // One record is enough to answer the question, so no more is asked for.
  auto [cur, err] = q->Take(1)->Cursor();
  if (err) {
    q->Close();
    return {false, err};
  }
  std::vector<toolkit::M> rows;
  toolkit::Error ferr = cur->Fetch(&rows, 0, true);
  q->Close();
  return {!rows.empty(), ferr};
}

toolkit::Error SeedInsert(const dalven::ConnectionPtr& conn, const std::string& table, const toolkit::M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  toolkit::Error err = q->Exec(toolkit::M{{"data", toolkit::Value(doc)}});
  q->Close();
  return err;
}

// An item's index is its position in the list, stored items included. A stored item keeps its old
// title, url and index even when the list has changed.
toolkit::Error SeedMenuItems(const dalven::ConnectionPtr& aclConn, const std::string& application,
                             const std::vector<SeedItem>& items) {
  int64_t index = 0;
  for (const SeedItem& item : items) {
    ++index;
    auto [held, err] = SeedTableHolds(aclConn, "acl_access", {dalven::Eq("_id", item.AccessID)});
    if (err) return err;
    if (held) continue;
    acl::v2::Access a;
    a.ID = item.AccessID;
    a.Title = item.Title;
    a.Category = acl::v2::AccessCategoryMenu;
    a.ParentId = item.Parent;
    a.Url = item.Url;
    a.Index = index;
    a.Enable = true;
    a.Application = {application};
    if (auto serr = acl::v2::Save(a)) return serr;
  }
  return {};
}

toolkit::Error SeedAdministratorRole(const dalven::ConnectionPtr& aclConn, const SeedRole& role,
                                     const std::string& adminLogin, bool* created) {
  // Cleared first, so that each early return leaves it false.
  if (created) *created = false;
  const bool writesRows = !role.Items.empty() || !role.Rows.empty();
  // The connection is demanded only when there are items or rows to write; a role with grants
  // alone does not use it.
  if (writesRows && !aclConn) return toolkit::Error("the access-control database is not connected");
  // Items come before the test for a stored role, so an item newly added to the list is stored
  // even when the role already exists. New rows and grants do not reach an existing role.
  if (!role.Items.empty())
    if (auto err = SeedMenuItems(aclConn, role.Application, role.Items)) return err;
  std::vector<acl::v2::Group> stored;
  if (auto err = ReadModels(acl::v2::Group{}, dalven::Eq("_id", role.ID), &stored)) return err;
  if (!stored.empty()) return {};

  acl::v2::Group g;
  g.ID = role.ID;
  g.Title = role.Title;
  g.Enable = true;
  g.IsPartOfAdmin = role.IsPartOfAdmin;
  g.IsImportant = true;
  g.Applications = {role.Application};
  for (const std::string& id : role.GrantIDs) g.Grants.push_back(acl::AccessGrant{id, kSeedFullGrant});
  // The rows first: a role is only stored with all of them, so a failure here is mended by the next start.
  if (!role.Rows.empty())
    if (auto err = SeedRightsRows(aclConn, role)) return err;
  if (auto err = acl::v2::Save(g)) return err;
  // Set as soon as the role is stored and before the users are updated, so it can be true although
  // an error is returned.
  if (created) *created = true;

  std::vector<acl::v2::User> users;
  if (auto err = ReadModels(acl::v2::User{}, dalven::Eq("loginid", adminLogin), &users)) return err;
  for (auto& user : users) {
    // Skipping users who already hold the role avoids a second entry of its id and a needless
    // save.
    if (std::find(user.Groups.begin(), user.Groups.end(), role.ID) != user.Groups.end()) continue;
    user.Groups.push_back(role.ID);
    // The access control's save keeps the stored password.
    if (auto err = acl::v2::Save(user)) return err;
  }
  return {};
}

// A name listed twice gives one counter, as the second lookup finds the first insert. Stored
// counters keep their last number; resetting one to 0 would make its numbering start over.
toolkit::Error SeedCounters(const dalven::ConnectionPtr& appConn, const std::vector<std::string>& names) {
  if (!appConn) return toolkit::Error("the application database is not connected");
  for (const std::string& name : names) {
    auto [held, err] = SeedTableHolds(appConn, "Sequence", {dalven::Eq("collname", name)});
    if (err) return err;
    if (held) continue;
    toolkit::M row{{"_id", toolkit::Value(toolkit::ObjectId::New())},
                   {"collname", name},
                   {"lastnumber", int64_t{0}},
                   {"locked", false}};
    if (auto ierr = SeedInsert(appConn, "Sequence", row)) return ierr;
  }
  return {};
}

toolkit::Error SeedPortalEntry(const dalven::ConnectionPtr& aclConn, const SeedEntry& entry) {
  if (!aclConn) return toolkit::Error("the access-control database is not connected");
  auto [held, err] = SeedTableHolds(aclConn, "applications", {dalven::Eq("_id", entry.ID)});
  // When an entry is held, err is empty, so this return reports success.
  if (err || held) return err;
  return SeedInsert(aclConn, "applications",
                    toolkit::M{{"_id", toolkit::Value(entry.ID)},
                               {"Category", toolkit::Value(entry.Category)},
                               {"Name", toolkit::Value(entry.Name)},
                               {"LandingURL", toolkit::Value(entry.LandingURL)},
                               {"LogoutURL", toolkit::Value("")},
                               {"Description", toolkit::Value(entry.Description)},
                               {"Type", toolkit::Value(entry.Type)},
                               {"Host", toolkit::Value("")}});
}

}  // namespace appshared
