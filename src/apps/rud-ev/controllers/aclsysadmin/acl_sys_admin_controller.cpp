// The system administration's page, its four lists and its user, menu-item and group routes.
#include "apps/rud-ev/controllers/aclsysadmin/acl_sys_admin_controller.h"

#include <string>
#include <utility>
#include <vector>

#include "acl/v1/acl.h"
#include "apps/rud-ev/controllers/acluser/acl_user_controller.h"
#include "apps/rud-ev/controllers/base/page_frame.h"
#include "apps/shared/account_admin.h"
#include "apps/shared/create_result.h"
#include "apps/shared/literal_form.h"
#include "apps/shared/own_access_items.h"
#include "apps/shared/role_application.h"
#include "apps/shared/store_reads.h"
#include "apps/shared/sysadmin_routes.h"
#include "dalven/filter.h"
#include "toolkit/m.h"
#include "toolkit/print.h"
#include "toolkit/random.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace {

namespace sa = appshared::sysadmin;
using appshared::CreateResult;
using toolkit::M;
using toolkit::Value;

constexpr const char* kEnableNotBoolean = "enable must be true or false";
constexpr const char* kGroupsNotTexts = "groups must be a list of role ids";
constexpr const char* kMenuEnableNotBoolean = "Enable must be true or false";
// Create, read, update and delete.
constexpr int64_t kFullGrant = 15;

const PageFrame kSysAdminPage{
    .Includes = {"aclsysadmin/pagecontent.html", "aclsysadmin/user.html", "aclsysadmin/session.html",
                 "aclsysadmin/access.html", "aclsysadmin/group.html", "aclsysadmin/changePassword.html",
                 "dashboard/search.html", "dashboard/initiativeTab.html", "dashboard/scorecard.html",
                 "dashboard/scorecard_bm.html", "dashboard/summarychart.html", "dashboard/detailbusinessdriver.html",
                 "dashboard/task.html", "dashboard/content.html", "dashboard/initiative.html",
                 "dashboard/supportingEnablers.html", "dashboard/modalinitiative.html", "dashboard/modalclone.html",
                 "dashboard/summarybusinessdriver.html"}};

// rud-ev's session gate (LoadBase: refused, the redirect to the sign-in page) and administrator rule.
// The gate turns the framework's request line off; the routes that keep it (the saves of users and
// groups, the group read and delete) turn it on again.
enum class RequestLine { Off, On };
sa::AdminRule RudevAdminRule(const BaseController& base, RequestLine line = RequestLine::Off) {
  return {[&base, line](wefta::WebContext& c) {
            const bool active = static_cast<bool>(base.LoadBase(c));
            c.Config.NoLog = line == RequestLine::Off;
            return active;
          },
          [&base](wefta::WebContext& c) { return base.IsAdministrator(c); }, kSessionNotActive};
}

// What this administration may change: rud-ev's roles, rud-ev's menu items ("RB…", any case) and the
// accounts whose every group is a rud-ev role.
bool IsRudevRole(const std::string& id) { return appshared::RoleBelongsTo(id, appshared::Application::RudEv); }
bool IsRudevItem(const std::string& id) { return appshared::OwnMenuID(appshared::Application::RudEv, id); }
bool ManagesRudevUser(const std::vector<std::string>& groups) {
  return appshared::RoleScope::Whole(appshared::Application::RudEv).ManagesAccount(groups);
}
// Ends every open session of the user; the first failure of a read or of an ending.
toolkit::Error EndSessionsOfUser(const std::string& userID) {
  auto [cur, err] = acl::v1::Find(acl::v1::Session{}, dalven::Eq("userid", userID));
  if (err) return err;
  if (!cur) return toolkit::Error("No cursor");
  std::vector<acl::v1::Session> sessions;
  toolkit::Error ferr = cur->Fetch(&sessions, 0, false);
  cur->Close();
  if (ferr) return ferr;
  for (const acl::v1::Session& s : sessions) {
    toolkit::Error lerr = acl::v1::Logout(s.ID);
    if (lerr && lerr.Text().find("expired") == std::string::npos) return lerr;
  }
  return {};
}

}  // namespace

Value AclSysAdminController::Default(wefta::WebContext& k) {
  return RenderPage(*Base, k, kSysAdminPage, [&](M& data) {
    k.Config.NoLog = true;
    data.Set("PageTitle", "System Administration");
    // Anyone but an administrator sees the page's refusal, and none of its parts.
    data.Set("Allowed", Base->IsAdministrator(k));
  });
}

Value AclSysAdminController::GetDataUser(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    if (auto refused = sa::AdminGate(RudevAdminRule(*Base), k, sa::Refusal::ResultInfo)) return *refused;
    M body;
    if (toolkit::Error err = k.GetPayload(&body)) {
      Base->WriteLog(Value("get payload found : " + err.Text()));
      return Value(Base->ErrorResultInfo("get payload found : " + err.Text()));
    }
    dalven::FilterPtr filter;
    if (body.Has("userid")) filter = dalven::Eq("_id", sa::Text(body, "userid"));
    return Value(sa::OwnAccountsAnswer("Get data user", acl::v1::Find(acl::v1::User{}, filter), appshared::Application::RudEv));
  });
}

Value AclSysAdminController::GetDataAccess(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    if (auto refused = sa::AdminGate(RudevAdminRule(*Base), k, sa::Refusal::ResultInfo)) return *refused;
    // rud-ev's items only ("RB…", any case): the other applications' are listed there.
    return Value(sa::FoundListAnswer("Get data access", acl::v1::Find(acl::v1::Access{}, nullptr), [](const M& row) {
      return appshared::MenuRowOf(appshared::Application::RudEv, row);
    }));
  });
}

Value AclSysAdminController::GetDataGroup(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    if (auto refused = sa::AdminGate(RudevAdminRule(*Base), k, sa::Refusal::ResultInfo)) return *refused;
    return Value(sa::OwnRolesAnswer("Get data group", acl::v1::Find(acl::v1::Group{}, nullptr), appshared::Application::RudEv));
  });
}

// The sessions are read where the access control keeps them (its own database), newest login first.
Value AclSysAdminController::GetDataSession(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    if (auto refused = sa::AdminGate(RudevAdminRule(*Base), k, sa::Refusal::ResultInfo)) return *refused;
    return Value(sa::OwnSessionsAnswer(k, Base->AclCtx ? Base->AclCtx->Connection : nullptr, appshared::Application::RudEv));
  });
}

Value AclSysAdminController::SaveDataUser(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    if (auto refused = sa::AdminGate(RudevAdminRule(*Base, RequestLine::On), k, sa::Refusal::ResultInfo)) return *refused;
    ResultInfo ri = Base->ErrorResultInfo("Save data user");
    M body;
    if (!sa::ReadPayload(k, &body, &ri)) return Value(ri);
    // The payload as received, without the two passwords (a copy: maps share their entries).
    M shown;
    for (const toolkit::MapEntry& e : body.Entries())
      if (e.key != "password" && e.key != "oldpassword") shown.Set(e.key, e.value);
    toolkit::Println(appshared::LiteralForm(Value(shown)));

    std::string id = sa::Text(body, "_id");
    if (id.empty()) id = toolkit::RandomString(12) + std::to_string(toolkit::RandInt(3));

    // Refused before anything is written.
    const Value* enable = body.Find("enable");
    std::vector<std::string> groups;
    if (!enable || enable->Kind() != toolkit::Kind::Bool) {
      ri.Message = kEnableNotBoolean;
      return Value(ri);
    }
    if (!sa::ListOfTexts(body, "groups", &groups)) {
      ri.Message = kGroupsNotTexts;
      return Value(ri);
    }
    toolkit::Println(appshared::LiteralForm(Value(groups)));
    for (const std::string& g : groups)
      if (!IsRudevRole(g)) {
        ri.Message = sa::OtherApplicationMessage("role", g);
        return Value(ri);
      }

    acl::v1::User stored;
    sa::Stored found = sa::Classify(acl::v1::FindByID(stored, id));
    if (found.err) {
      ri.Message = "110. save user found : " + found.err.Text();
      return Value(ri);
    }
    if (found.found && !ManagesRudevUser(stored.Groups)) {
      ri.Message = sa::OtherApplicationMessage("user", stored.LoginID);
      return Value(ri);
    }
    // The user as the payload gives it: a basic-login user without grants of its own.
    acl::v1::User u;
    u.ID = id;
    u.LoginID = sa::Text(body, "loginid");
    u.FullName = sa::Text(body, "fullname");
    u.Email = sa::Text(body, "email");
    u.Groups = groups;
    u.LoginType = acl::v1::LoginTypeBasic;
    u.Enable = enable->Bool();
    // A new or renamed user's login id must be free: a login would not know which of two it names.
    if (appshared::BlankText(u.LoginID)) {
      ri.Message = "110. save user found : Enter a login ID.";
      return Value(ri);
    }
    if (!found.found || stored.LoginID != u.LoginID) {
      auto [taken, terr] = appshared::LoginHeldByAnother(Base->AclCtx ? Base->AclCtx->Connection : nullptr, u.LoginID, {id});
      if (terr || taken) {
        ri.Message = "110. save user found : " + (terr ? terr.Text() : std::string(appshared::kLoginTaken));
        return Value(ri);
      }
    }
    if (toolkit::Error err = acl::v1::Save(u)) {
      ri.Message = "110. save user found : " + err.Text();
      return Value(ri);
    }

    const std::string password = sa::Text(body, "password");
    if (!password.empty() && password != sa::Text(body, "oldpassword")) {
      if (toolkit::Error err = acl::v1::ChangePassword(id, password)) {
        ri.Message = err.Text();
        return Value(ri);
      }
    }
    ri.IsError = false;
    return Value(CreateResult(true, Value(ri), "Insert Success"));
  });
}

Value AclSysAdminController::DeleteDataUser(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    if (auto refused = sa::AdminGate(RudevAdminRule(*Base), k, sa::Refusal::ResultInfo)) return *refused;
    constexpr sa::DeleteRoute kRoute{"userid", "Delete data user", "delete user found : ", "User ID not found"};
    return sa::DeleteByID(k, kRoute, [](const std::string& id) {
      acl::v1::User u;
      sa::Stored stored = sa::Classify(acl::v1::FindByID(u, id));
      if (stored.err) return stored.err;
      if (stored.found && !ManagesRudevUser(u.Groups)) return toolkit::Error(sa::OtherApplicationMessage("user", u.LoginID));
      // The user's sessions end first: a deleted user must not stay signed in.
      if (toolkit::Error err = EndSessionsOfUser(id)) return err;
      u = acl::v1::User{};
      u.ID = id;
      return acl::v1::Delete(u);
    });
  });
}

Value AclSysAdminController::ResetPasswordByAdmin(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    if (auto refused = sa::AdminGate(RudevAdminRule(*Base), k, sa::Refusal::Reset)) return *refused;
    return MailPasswordReset(*Base, k, ResetCaller::Administrator);
  });
}

Value AclSysAdminController::SaveMenu(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    if (auto refused = sa::AdminGate(RudevAdminRule(*Base), k, sa::Refusal::ResultInfo)) return *refused;
    ResultInfo ri = Base->ErrorResultInfo("Save data user");
    M body;
    if (!sa::ReadPayload(k, &body, &ri)) return Value(ri);
    const Value* enable = body.Find("Enable");
    if (!enable || enable->Kind() != toolkit::Kind::Bool) {
      ri.Message = kMenuEnableNotBoolean;
      return Value(ri);
    }
    const std::string id = sa::Text(body, "ID");
    if (!IsRudevItem(id)) {
      ri.Message = sa::OtherApplicationMessage("menu item", id);
      return Value(ri);
    }
    // An existing item keeps its icon, its other groups and its special accesses.
    acl::v1::Access item;
    sa::Stored stored = sa::Classify(acl::v1::FindByID(item, id));
    if (stored.err) {
      ri.Message = "110. save user found : " + stored.err.Text();
      return Value(ri);
    }
    if (!stored.found) item = acl::v1::Access{};
    item.ID = id;
    item.Title = sa::Text(body, "Title");
    item.Category = acl::v1::AccessCategoryMenu;
    item.ParentId = sa::Text(body, "ParentId");
    item.Url = sa::Text(body, "Url");
    item.Index = body.GetInt("Index");
    item.Group1 = sa::Text(body, "Group1");
    item.Enable = enable->Bool();
    if (toolkit::Error err = acl::v1::Save(item)) {
      ri.Message = "110. save user found : " + err.Text();
      return Value(ri);
    }
    ri.IsError = false;
    return Value(ri);
  });
}

Value AclSysAdminController::DeleteDataMenu(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    if (auto refused = sa::AdminGate(RudevAdminRule(*Base), k, sa::Refusal::ResultInfo)) return *refused;
    constexpr sa::DeleteRoute kRoute{"Id", "Delete data Menu", "delete menu found : ", "Menu ID not found"};
    return sa::DeleteByID(k, kRoute, [](const std::string& id) {
      if (!IsRudevItem(id)) return toolkit::Error(sa::OtherApplicationMessage("menu item", id));
      acl::v1::Access item;
      item.ID = id;
      return acl::v1::Delete(item);
    });
  });
}

Value AclSysAdminController::SaveGroupUser(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    if (auto refused = sa::AdminGate(RudevAdminRule(*Base, RequestLine::On), k, sa::Refusal::CreateResult)) return *refused;
    M body;
    if (toolkit::Error err = k.GetPayload(&body)) return Value(err.Text());
    const std::string id = sa::Text(body, "Id");
    // Only rud-ev's roles, granting only rud-ev's menu items.
    if (!IsRudevRole(id)) return Value(CreateResult(false, Value(), sa::OtherApplicationMessage("role", id)));
    // The piece before the first comma is never granted; the others are, in order, as they are.
    std::vector<std::string> pieces = sa::CommaPieces(sa::Text(body, "listRole"));
    pieces.erase(pieces.begin());
    std::vector<std::string> granted;
    for (const std::string& accessID : pieces)
      if (!accessID.empty()) granted.push_back(accessID);
    if (toolkit::Error err = appshared::CheckRoleAccessIDs(Base->AclCtx ? Base->AclCtx->Connection : nullptr,
                                                           appshared::Application::RudEv, granted))
      return Value(CreateResult(false, Value(), err.Text()));
    // An existing group keeps its owner, type and configurations; its grants are the posted ones.
    acl::v1::Group group;
    sa::Stored stored = sa::Classify(acl::v1::FindByID(group, id));
    if (stored.err) return Value(CreateResult(false, Value(), "gagal"));
    if (!stored.found) group = acl::v1::Group{};
    group.ID = id;
    group.Title = sa::Text(body, "Name");
    group.Enable = sa::Text(body, "valueEnable") == "true";
    group.Grants.clear();
    for (const std::string& accessID : pieces) group.Grants.push_back(acl::AccessGrant{accessID, kFullGrant});
    if (acl::v1::Save(group)) return Value(CreateResult(false, Value(), "gagal"));
    return Value(CreateResult(true, Value(body), "success"));
  });
}

Value AclSysAdminController::GetGroupById(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    if (auto refused = sa::AdminGate(RudevAdminRule(*Base, RequestLine::On), k, sa::Refusal::CreateResult)) return *refused;
    M body;
    if (toolkit::Error err = k.GetPayload(&body)) return Value(err.Text());
    // Another application's role is none of this administration's: it reads as none.
    acl::v1::Group group;
    const std::string id = sa::Text(body, "id");
    if (!IsRudevRole(id) || acl::v1::FindByID(group, id)) return Value(CreateResult(false, Value(), "Group User Not Found"));
    return Value(group);
  });
}

Value AclSysAdminController::DeleteGroup(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    if (auto refused = sa::AdminGate(RudevAdminRule(*Base, RequestLine::On), k, sa::Refusal::CreateResult)) return *refused;
    M body;
    if (toolkit::Error err = k.GetPayload(&body)) return Value(err.Text());
    const std::string id = sa::Text(body, "id");
    if (!IsRudevRole(id)) return Value(CreateResult(false, Value(), sa::OtherApplicationMessage("role", id)));
    auto [cur, err] = acl::v1::Find(acl::v1::User{}, dalven::Eq("groups", id));
    if (err || !cur) return Value(Base->ErrorResultInfo("109. Cursor found error", Value(M())));
    std::vector<acl::v1::User> members;
    toolkit::Error ferr = cur->Fetch(&members, 0, false);
    cur->Close();
    // A member list that could not be read counts as a member: nothing is deleted.
    if (ferr || !members.empty()) return Value(CreateResult(false, Value(), "Delete Group Failed"));
    acl::v1::Group group;
    if (acl::v1::FindByID(group, id)) return Value(CreateResult(false, Value(), "Group User Not Found"));
    if (acl::v1::Delete(group)) return Value(CreateResult(false, Value(), "Delete Group Failed"));
    return Value(CreateResult(true, Value(), "Delete Group Success"));
  });
}

}  // namespace rudev::controllers
