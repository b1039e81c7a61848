// The steps of a user save and a user removal that rud-ev's and web-cb's user administrations take alike
// over the access control's accounts (acl::v2::User), beside the rule of account_admin.h:
//   - the application's roles read once (RoleBook: their titles and which are part of the administration);
//   - the changed fields of a save (UserSaveChanges), each with its name in the user audit trail
//     ("acl_useraudittrail") and in the audit entries, and its values;
//   - the audit rows of those changes and of a removal (WriteUserAudit, UserAuditRow), in the
//     application's own audit record (a template over it; the application's name is written where the
//     record keeps one).
// The applications pass their differences: their role prefix, whether the region is audited, their audit
// record and how it is saved, and how an audit entry is written.
// Header only (the applications link the access control themselves); stateless.
#pragma once

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "acl/v2/acl.h"
#include "acl/v2/records.h"
#include "apps/shared/role_application.h"
#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "wefta/web_context.h"

namespace appshared {

// The texts joined with the separator.
inline std::string JoinedTexts(const std::vector<std::string>& items, const char* separator) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) out += (i ? separator : "") + items[i];
  return out;
}

// An account as answered: with an empty password.
inline toolkit::Value WithoutPassword(acl::v2::User user) {
  user.Password.clear();
  return toolkit::Value(user);
}

// The sign-in of a posted account: LDAP when it asks for it, basic otherwise.
inline acl::v2::LoginTypeEnum PostedLoginType(acl::v2::LoginTypeEnum posted) {
  return posted == acl::v2::LoginTypeLDAP ? acl::v2::LoginTypeLDAP : acl::v2::LoginTypeBasic;
}

// The application's roles ("acl_groups" whose id begins with its prefix): id to title, and which are part
// of the administration ("ispartofadmin").
struct RoleBook {
  std::map<std::string, std::string> titles;
  std::set<std::string> administration;

  // The titles of the groups joined with ","; a group that is no role of the book adds an empty title.
  std::string Titles(const std::vector<std::string>& groups) const {
    std::vector<std::string> out;
    for (const std::string& g : groups) {
      auto found = titles.find(g);
      out.push_back(found == titles.end() ? std::string() : found->second);
    }
    return JoinedTexts(out, ",");
  }
  // The first of the groups that is an administration role; empty when none is.
  std::string AdministrationRole(const std::vector<std::string>& groups) const {
    for (const std::string& g : groups)
      if (administration.count(g)) return g;
    return "";
  }
};

inline std::pair<RoleBook, toolkit::Error> ReadRoleBook(const dalven::ConnectionPtr& acl, const std::string& prefix) {
  RoleBook book;
  auto [roles, err] = ReadAll(acl, "acl_groups", {dalven::Startwith("_id", prefix)}, {}, {"_id", "title", "ispartofadmin"});
  if (err) return {book, err};
  for (const toolkit::M& r : roles) {
    const std::string id = r.GetString("_id");
    book.titles[id] = r.GetString("title");
    if (r.Get("ispartofadmin").Bool()) book.administration.insert(id);
  }
  return {book, toolkit::Error()};
}

// The account a save writes when it finds no holder to merge into: `start` (the stored account, or a new
// one) with the posted login id, names, e-mail, state, country (and region, when the form keeps it) and
// sign-in, and as groups the account's stored groups of other applications (`previousGroups`, in their
// order) followed by the posted roles of the scope, each once.
inline acl::v2::User AccountFromForm(acl::v2::User start, const acl::v2::User& in, const RoleScope& own,
                                     const std::vector<std::string>& previousGroups, bool region) {
  start.LoginType = PostedLoginType(in.LoginType);
  start.LoginID = in.LoginID;
  start.FullName = in.FullName;
  start.FirstName = in.FirstName;
  start.LastName = in.LastName;
  start.Email = in.Email;
  start.Groups = own.Others(previousGroups);
  for (const std::string& g : own.Own(in.Groups))
    if (std::find(start.Groups.begin(), start.Groups.end(), g) == start.Groups.end()) start.Groups.push_back(g);
  start.Enable = in.Enable;
  start.CountryCode = in.CountryCode;
  start.Country = in.Country;
  if (region) start.Region = in.Region;
  return start;
}

// One changed field: its name in the audit trail and in the audit entries (either may be empty: then it is
// written in the other only), and its values.
struct UserFieldChange {
  std::string trailField, entryField, oldValue, newValue;
};

// What differs between the applications' audits of a user save.
struct UserAuditForm {
  bool region = false;  // a change of the region is an audit entry ("Region")
};

// The changed fields of a save of the posted account `in` over `previous` (blank for a new one), in the
// order they are audited: the login id, full name and e-mail when posted and changed; the roles
// ("User Role": the previous groups joined with "|", the posted with ","); and for a change the country,
// region (when the form asks), state and role titles (`book`, read when the roles changed).
inline std::vector<UserFieldChange> UserSaveChanges(const acl::v2::User& previous, const acl::v2::User& in, bool create,
                                                    bool roleChanged, const UserAuditForm& form, const RoleBook* book) {
  auto globalWhenEmpty = [](const std::string& s) { return s.empty() ? std::string("GLOBAL") : s; };
  auto enabledText = [](bool enabled) { return std::string(enabled ? "ENABLED" : "DISABLED"); };
  std::vector<UserFieldChange> changes;
  auto changedText = [&](const char* trail, const char* entry, const std::string& oldValue, const std::string& newValue) {
    if (!newValue.empty() && newValue != oldValue) changes.push_back({trail, entry, oldValue, newValue});
  };
  changedText("UserName", "LoginID", previous.LoginID, in.LoginID);
  changedText("FullName", "FullName", previous.FullName, in.FullName);
  changedText("Email", "Email", previous.Email, in.Email);
  if (roleChanged) changes.push_back({"User Role", "", JoinedTexts(previous.Groups, "|"), JoinedTexts(in.Groups, ",")});
  if (!create) {
    if (in.Country != previous.Country)
      changes.push_back({"", "Country", globalWhenEmpty(previous.Country), globalWhenEmpty(in.Country)});
    if (form.region && in.Region != previous.Region)
      changes.push_back({"", "Region", globalWhenEmpty(previous.Region), globalWhenEmpty(in.Region)});
    if (in.Enable != previous.Enable) changes.push_back({"", "Status", enabledText(previous.Enable), enabledText(in.Enable)});
    if (roleChanged && book) changes.push_back({"", "Role", book->Titles(previous.Groups), book->Titles(in.Groups)});
  }
  return changes;
}

// Who changed which account and how, as every audit row of one save or removal carries it.
struct UserAuditStamp {
  std::string actor;         // the signed-in user, also the row's session
  std::string typeOfChange;  // "Add User", "Update User", "Delete User"
  std::string userChanged;   // the login id changed
  std::string application;   // written where the audit record keeps an application
  toolkit::Time at;
};

// One audit row of the stamp in the application's record, from its `newRow()` (a fresh id).
template <class NewRowFn>
auto UserAuditRow(NewRowFn&& newRow, const UserAuditStamp& stamp) {
  auto row = newRow();
  row.UserID = stamp.actor;
  row.SessionID = stamp.actor;
  row.ActionTime = stamp.at;
  row.TypeOfChange = stamp.typeOfChange;
  row.UserIDChanged = stamp.userChanged;
  if constexpr (requires { row.Application; }) row.Application = stamp.application;
  return row;
}

// The audit of a save: a row for each change with a trail name (saved by `saveRow(row)`, the first
// failure answered before any entry), then an entry for each change with an entry name
// (`entry(field, oldValue, newValue)`).
template <class NewRowFn, class SaveRowFn, class EntryFn>
toolkit::Error WriteUserAudit(const std::vector<UserFieldChange>& changes, const UserAuditStamp& stamp,
                              NewRowFn&& newRow, SaveRowFn&& saveRow, EntryFn&& entry) {
  for (const UserFieldChange& c : changes) {
    if (c.trailField.empty()) continue;
    auto row = UserAuditRow(newRow, stamp);
    row.FieldChanged = c.trailField;
    row.OldValue = c.oldValue;
    row.NewValue = c.newValue;
    if (toolkit::Error err = saveRow(row)) return err;
  }
  for (const UserFieldChange& c : changes)
    if (!c.entryField.empty()) entry(c.entryField, c.oldValue, c.newValue);
  return {};
}

// The account saved, then the audit of its save (WriteUserAudit: "Add User" or "Update User" rows by the
// signed-in user of the application's base, entries "Create New User" or "Update User" of `module`);
// the first failure. The base is the application's (GetCurrentUsername, APP_NAME, AclCtx, Action).
template <class BaseT, class NewRowFn>
toolkit::Error SaveAccountAndAudit(BaseT& base, wefta::WebContext& k, acl::v2::User& stored,
                                   const std::vector<UserFieldChange>& changes, bool create,
                                   const std::string& loginChanged, const char* module, NewRowFn&& newRow) {
  if (toolkit::Error err = acl::v2::Save(stored)) return err;
  const UserAuditStamp stamp{base.GetCurrentUsername(k), create ? "Add User" : "Update User", loginChanged,
                             base.APP_NAME, toolkit::Time::NowUTC()};
  return WriteUserAudit(
      changes, stamp, newRow, [&](auto& row) { return base.AclCtx->Save(row); },
      [&](const std::string& field, const std::string& oldValue, const std::string& newValue) {
        base.Action(k, module, create ? "Create New User" : "Update User", field, oldValue, newValue, "", "");
      });
}

}  // namespace appshared
