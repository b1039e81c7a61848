// The saves and removals of the business applications' system administrations (rud-ev's and web-cb's):
// one algorithm each for a user, a menu item and a group, over the application's own records only
// (account_admin.h): its roles, its menu items, the accounts whose every group is its own. They run after
// the route's gate (sysadmin_routes.h AdminGate) and answer in the route's form.
//
// Templates over the application's version of the access control, passed as a traits type `Acl` with
//   using User, Access, Group, Session;               the version's records
//   static constexpr LoginBasic, MenuCategory;        a basic sign-in; the menu category of an item
//   static Error FindByID(Record&, id), Save(Record&), Delete(Record&);
//   static std::pair<dalven::CursorPtr, Error> Find(const Record&, FilterPtr);
//   static Error ChangePassword(id, password), Logout(sessionID);
// and the differences of the application passed as values. Stateless.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "apps/shared/account_admin.h"
#include "apps/shared/create_result.h"
#include "apps/shared/literal_form.h"
#include "apps/shared/menu_items.h"
#include "apps/shared/result_info.h"
#include "apps/shared/role_rows.h"
#include "apps/shared/role_application.h"
#include "apps/shared/sysadmin_routes.h"
#include "dalven/connection.h"
#include "dalven/filter.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/print.h"
#include "toolkit/random.h"
#include "toolkit/value.h"

namespace appshared::sysadmin {

inline constexpr const char* kSaveUserFailed = "110. save user found : ";

// Whether the administration of the application changes the account: every group of it is the
// application's (its password, removal and details are then the application's to change).
inline bool ManagesAccountOf(Application app, const std::vector<std::string>& groups) {
  return RoleScope::Whole(app).ManagesAccount(groups);
}

// Ends every open session of the user; the first failure of a read or of an ending (a session that
// expired meanwhile is no failure).
template <class Acl>
toolkit::Error EndSessionsOfUser(const std::string& userID) {
  auto [cur, err] = Acl::Find(typename Acl::Session{}, dalven::Eq("userid", userID));
  if (err) return err;
  if (!cur) return toolkit::Error("No cursor");
  std::vector<typename Acl::Session> sessions;
  toolkit::Error ferr = cur->Fetch(&sessions, 0, false);
  cur->Close();
  if (ferr) return ferr;
  for (const auto& s : sessions) {
    toolkit::Error lerr = Acl::Logout(s.ID);
    if (lerr && lerr.Text().find("expired") == std::string::npos) return lerr;
  }
  return {};
}

// What differs between the applications' user saves.
struct UserSaveForm {
  Application app;
  // An existing account keeps what the payload does not carry (names, country, grants, sign-in);
  // otherwise the account is written as the payload gives it, a basic sign-in without grants.
  bool keepStored = false;
};

// The user save after the payload is read into `body` (`ri` the route's failing answer): the payload
// printed without its passwords; "enable" a flag and "groups" a list of texts, every group the
// application's; a stored account of that id the application's to change; a login id given and held by
// no other account when it is new or changed; the account saved, then its password when one is given
// that differs from "oldpassword". The success is CreateResult(true, the answer, "Insert Success").
template <class Acl>
toolkit::Value SaveDataUserAnswer(const toolkit::M& body, ResultInfo ri, const dalven::ConnectionPtr& acl,
                                  const UserSaveForm& form) {
  toolkit::M shown;
  for (const toolkit::MapEntry& e : body.Entries())
    if (e.key != "password" && e.key != "oldpassword") shown.Set(e.key, e.value);
  toolkit::Println(LiteralForm(toolkit::Value(shown)));

  const toolkit::Value* enable = body.Find("enable");
  std::vector<std::string> groups;
  if (!enable || enable->Kind() != toolkit::Kind::Bool) {
    ri.Message = "enable must be true or false";
    return toolkit::Value(ri);
  }
  if (!ListOfTexts(body, "groups", &groups)) {
    ri.Message = "groups must be a list of role ids";
    return toolkit::Value(ri);
  }
  for (const std::string& g : groups)
    if (!RoleBelongsTo(g, form.app)) {
      ri.Message = OtherApplicationMessage("role", g);
      return toolkit::Value(ri);
    }

  std::string id = Text(body, "_id");
  if (id.empty()) id = toolkit::RandomString(12) + std::to_string(toolkit::RandInt(3));
  typename Acl::User stored;
  Stored found = Classify(Acl::FindByID(stored, id));
  if (found.err) {
    ri.Message = kSaveUserFailed + found.err.Text();
    return toolkit::Value(ri);
  }
  if (found.found && !ManagesAccountOf(form.app, stored.Groups)) {
    ri.Message = OtherApplicationMessage("user", stored.LoginID);
    return toolkit::Value(ri);
  }
  typename Acl::User u;
  if (form.keepStored && found.found) u = stored;
  if (!form.keepStored || !found.found) u.LoginType = Acl::LoginBasic;
  u.ID = id;
  u.LoginID = Text(body, "loginid");
  u.FullName = Text(body, "fullname");
  u.Email = Text(body, "email");
  u.Groups = groups;
  u.Enable = enable->Bool();
  // A new or renamed user's login id must be free: a login would not know which of two it names.
  if (BlankText(u.LoginID)) {
    ri.Message = std::string(kSaveUserFailed) + "Enter a login ID.";
    return toolkit::Value(ri);
  }
  if (!found.found || stored.LoginID != u.LoginID) {
    auto [taken, terr] = LoginHeldByAnother(acl, u.LoginID, {id});
    if (terr || taken) {
      ri.Message = kSaveUserFailed + (terr ? terr.Text() : std::string(kLoginTaken));
      return toolkit::Value(ri);
    }
  }
  if (toolkit::Error err = Acl::Save(u)) {
    ri.Message = kSaveUserFailed + err.Text();
    return toolkit::Value(ri);
  }
  const std::string password = Text(body, "password");
  if (!password.empty() && password != Text(body, "oldpassword")) {
    if (toolkit::Error err = Acl::ChangePassword(id, password)) {
      ri.Message = err.Text();
      return toolkit::Value(ri);
    }
  }
  ri.IsError = false;
  return toolkit::Value(CreateResult(true, toolkit::Value(ri), "Insert Success"));
}

// The removal of a user by id: an account of another application (or shared with one) is refused; the
// user's sessions end first, so that a removed user does not stay signed in.
template <class Acl>
toolkit::Error DeleteUserOf(Application app, const std::string& id) {
  typename Acl::User u;
  Stored stored = Classify(Acl::FindByID(u, id));
  if (stored.err) return stored.err;
  if (stored.found && !ManagesAccountOf(app, u.Groups)) return toolkit::Error(OtherApplicationMessage("user", u.LoginID));
  if (toolkit::Error err = EndSessionsOfUser<Acl>(id)) return err;
  u = typename Acl::User{};
  u.ID = id;
  return Acl::Delete(u);
}

// Whether the administration may change a stored menu item, for an application that tells its items by
// their applications (web-cb). One that tells them by their ids (rud-ev, account_admin.h MenuPrefix)
// passes none: the id asked decides.
template <class AccessT>
using MenuReach = std::function<bool(const AccessT& item)>;

// The menu item save after the payload is read (`ri` the route's failing answer): "Enable" a flag; an id
// of another application's refused (an application that tells its items by id refuses every other id);
// an existing item the application's and kept but for the posted title, parent, address, index, first
// group and state (its icon, other groups, special accesses and applications stay); a new item naming the
// application where the record keeps applications. The success is the answer, no longer failing.
template <class Acl>
toolkit::Value SaveMenuAnswer(const toolkit::M& body, ResultInfo ri, Application app,
                              const MenuReach<typename Acl::Access>& reach) {
  const toolkit::Value* enable = body.Find("Enable");
  if (!enable || enable->Kind() != toolkit::Kind::Bool) {
    ri.Message = "Enable must be true or false";
    return toolkit::Value(ri);
  }
  const std::string id = Text(body, "ID");
  if (!MenuPrefix(app).empty() && !OwnMenuID(app, id)) {
    ri.Message = OtherApplicationMessage("menu item", id);
    return toolkit::Value(ri);
  }
  // An application that tells its items by their applications makes no item of another's ids either
  // (rud-ev's "RB…"), as its menu management refuses them.
  if (MenuPrefix(app).empty() && MenuItemOfAnother(app, id, {})) {
    ri.Message = OtherApplicationMessage("menu item", id);
    return toolkit::Value(ri);
  }
  typename Acl::Access item;
  bool found = false;
  if (!id.empty()) {
    Stored stored = Classify(Acl::FindByID(item, id));
    if (stored.err) {
      ri.Message = kSaveUserFailed + stored.err.Text();
      return toolkit::Value(ri);
    }
    found = stored.found;
    if (!found) item = typename Acl::Access{};
    if (found && reach && !reach(item)) {
      ri.Message = OtherApplicationMessage("menu item", id);
      return toolkit::Value(ri);
    }
  }
  if constexpr (requires { item.Application; })
    if (!found) item.Application = {std::string(ApplicationName(app))};
  item.ID = id;
  item.Title = Text(body, "Title");
  item.Category = Acl::MenuCategory;
  item.ParentId = Text(body, "ParentId");
  item.Url = Text(body, "Url");
  item.Index = body.GetInt("Index");
  item.Group1 = Text(body, "Group1");
  item.Enable = enable->Bool();
  if (toolkit::Error err = Acl::Save(item)) {
    ri.Message = kSaveUserFailed + err.Text();
    return toolkit::Value(ri);
  }
  ri.IsError = false;
  ri.Data = toolkit::Value();
  return toolkit::Value(ri);
}

// The removal of a menu item by id: another application's is refused (by id first, then by the stored
// item); children and grants naming it stay.
template <class Acl>
toolkit::Error DeleteMenuOf(Application app, const MenuReach<typename Acl::Access>& reach, const std::string& id) {
  if (!MenuPrefix(app).empty() && !OwnMenuID(app, id)) return toolkit::Error(OtherApplicationMessage("menu item", id));
  typename Acl::Access item;
  Stored stored = Classify(Acl::FindByID(item, id));
  if (stored.err) return stored.err;
  if (stored.found && reach && !reach(item)) return toolkit::Error(OtherApplicationMessage("menu item", id));
  item = typename Acl::Access{};
  item.ID = id;
  return Acl::Delete(item);
}

// The refusal of a group save granting more menu items ("listRole", comma-separated) than a role holds
// rights rows (kMaxRoleRowsPosted), given before the items are looked up; nothing when it grants fewer.
inline std::optional<toolkit::Value> TooManyGrants(const std::vector<std::string>& granted) {
  if (granted.size() <= kMaxRoleRowsPosted) return std::nullopt;
  return toolkit::Value(CreateResult(
      false, toolkit::Value(), "The list \"listRole\" holds more than " + std::to_string(kMaxRoleRowsPosted) + " items"));
}

// The group save's record: the stored group of the id (its owner, type, configurations, applications and
// flags kept) or a new one, with the posted title, state and grants (full rights on each access id, in
// order); "gagal" when the read or the save fails.
template <class Acl>
toolkit::Value SaveGroupAnswer(const std::string& id, const std::string& title, bool enable,
                               const std::vector<std::string>& grants, const toolkit::M& body) {
  constexpr int64_t kFullGrant = 15;  // create, read, update and delete
  typename Acl::Group group;
  Stored stored = Classify(Acl::FindByID(group, id));
  if (stored.err) return toolkit::Value(CreateResult(false, toolkit::Value(), "gagal"));
  if (!stored.found) group = typename Acl::Group{};
  group.ID = id;
  group.Title = title;
  group.Enable = enable;
  group.Grants.clear();
  for (const std::string& accessID : grants) group.Grants.push_back(acl::AccessGrant{accessID, kFullGrant});
  if (Acl::Save(group)) return toolkit::Value(CreateResult(false, toolkit::Value(), "gagal"));
  return toolkit::Value(CreateResult(true, toolkit::Value(body), "success"));
}

// The group read by id: another application's group, or none of that id, is "Group User Not Found".
template <class Acl>
toolkit::Value GroupByIDAnswer(Application app, const std::string& id) {
  typename Acl::Group group;
  if (!RoleBelongsTo(id, app) || Acl::FindByID(group, id))
    return toolkit::Value(CreateResult(false, toolkit::Value(), "Group User Not Found"));
  return toolkit::Value(group);
}

// The group removal by id: another application's group is refused; a group that any account holds, or
// whose holders could not be read, stays ("Delete Group Failed"). `cursorFailed` is the route's answer
// when the holders' query does not start.
template <class Acl>
toolkit::Value DeleteGroupAnswer(Application app, const std::string& id, const toolkit::Value& cursorFailed) {
  if (!RoleBelongsTo(id, app)) return toolkit::Value(CreateResult(false, toolkit::Value(), OtherApplicationMessage("role", id)));
  auto [cur, err] = Acl::Find(typename Acl::User{}, dalven::Eq("groups", id));
  if (err || !cur) return cursorFailed;
  std::vector<typename Acl::User> members;
  toolkit::Error ferr = cur->Fetch(&members, 0, false);
  cur->Close();
  if (ferr || !members.empty()) return toolkit::Value(CreateResult(false, toolkit::Value(), "Delete Group Failed"));
  typename Acl::Group group;
  if (Acl::FindByID(group, id)) return toolkit::Value(CreateResult(false, toolkit::Value(), "Group User Not Found"));
  if (Acl::Delete(group)) return toolkit::Value(CreateResult(false, toolkit::Value(), "Delete Group Failed"));
  return toolkit::Value(CreateResult(true, toolkit::Value(), "Delete Group Success"));
}

}  // namespace appshared::sysadmin
