// The system administration's user routes: save, delete and the reset mail.
#include <string>
#include <vector>

#include "acl/v2/acl.h"
#include "apps/shared/account_admin.h"
#include "apps/shared/avoid_panic.h"
#include "apps/shared/create_result.h"
#include "apps/shared/literal_form.h"
#include "apps/web-cb/controllers/aclsysadmin/acl_sys_admin_controller.h"
#include "apps/web-cb/controllers/aclsysadmin/sysadmin_common.h"
#include "apps/web-cb/controllers/acluser/password_handlers.h"
#include "dalven/filter.h"
#include "toolkit/m.h"
#include "toolkit/print.h"
#include "toolkit/random.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

namespace {

using toolkit::M;
using toolkit::Value;

constexpr const char* kEnableNotBoolean = "enable must be true or false";
constexpr const char* kGroupsNotTexts = "groups must be a list of role ids";

// Ends every open session of the user; the first failure of a read or of an ending.
toolkit::Error EndSessionsOf(const std::string& userID) {
  auto [cur, err] = acl::v2::Find(acl::v2::Session{}, dalven::Eq("userid", userID));
  if (err) return err;
  if (!cur) return toolkit::Error("No cursor");
  std::vector<acl::v2::Session> sessions;
  toolkit::Error ferr = cur->Fetch(&sessions, 0, false);
  cur->Close();
  if (ferr) return ferr;
  for (const acl::v2::Session& s : sessions) {
    toolkit::Error lerr = acl::v2::Logout(s.ID);
    if (lerr && lerr.Text() != "Session id is expired") return lerr;
  }
  return {};
}

}  // namespace

Value AclSysAdminController::SaveDataUser(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    if (auto refused = sysadmin::AdminGate(*Base, k, sysadmin::Refusal::ResultInfo)) return *refused;
    ResultInfo ri = Base->ErrorResultInfo("Save data user");
    M body;
    if (!sysadmin::ReadPayload(k, &body, &ri)) return Value(ri);
    // The payload as received, without the two passwords (a copy: maps share their entries).
    M shown;
    for (const toolkit::MapEntry& e : body.Entries())
      if (e.key != "password" && e.key != "oldpassword") shown.Set(e.key, e.value);
    toolkit::Println(appshared::LiteralForm(Value(shown)));

    const Value* enable = body.Find("enable");
    std::vector<std::string> groups;
    if (!enable || enable->Kind() != toolkit::Kind::Bool) {
      ri.Message = kEnableNotBoolean;
      return Value(ri);
    }
    if (!sysadmin::ListOfTexts(body, "groups", &groups)) {
      ri.Message = kGroupsNotTexts;
      return Value(ri);
    }

    for (const std::string& g : groups)
      if (!sysadmin::IsOwnRole(g)) {
        ri.Message = sysadmin::OtherApplicationMessage("role", g);
        return Value(ri);
      }

    std::string id = sysadmin::Text(body, "_id");
    if (id.empty()) id = toolkit::RandomString(12) + std::to_string(toolkit::RandInt(3));

    // An existing user keeps what the payload does not carry (names, country, grants, login type...).
    acl::v2::User u;
    sysadmin::Stored stored = sysadmin::Classify(acl::v2::FindByID(u, id));
    if (stored.err) {
      ri.Message = "110. save user found : " + stored.err.Text();
      return Value(ri);
    }
    if (!stored.found) {
      u = acl::v2::User{};
      u.LoginType = acl::v2::LoginTypeBasic;
    } else if (!sysadmin::ManagesUser(u.Groups)) {
      ri.Message = sysadmin::OtherApplicationMessage("user", u.LoginID);
      return Value(ri);
    }
    u.ID = id;
    u.LoginID = sysadmin::Text(body, "loginid");
    u.FullName = sysadmin::Text(body, "fullname");
    u.Email = sysadmin::Text(body, "email");
    u.Groups = groups;
    u.Enable = enable->Bool();

    // One login id, one user: a login would not know which of two it names.
    auto [taken, terr] = appshared::LoginHeldByAnother(Base->AclCtx ? Base->AclCtx->Connection : nullptr, u.LoginID, {id});
    if (terr || taken) {
      ri.Message = "110. save user found : " + (terr ? terr.Text() : std::string(appshared::kLoginTaken));
      return Value(ri);
    }
    if (toolkit::Error err = acl::v2::Save(u)) {
      ri.Message = "110. save user found : " + err.Text();
      return Value(ri);
    }

    const std::string password = sysadmin::Text(body, "password");
    if (!password.empty() && password != sysadmin::Text(body, "oldpassword")) {
      if (toolkit::Error err = acl::v2::ChangePassword(id, password)) {
        ri.Message = err.Text();
        return Value(ri);
      }
    }
    ri.IsError = false;
    ri.Message = "Save data user";
    return Value(appshared::CreateResult(true, Value(ri), "Insert Success"));
  });
}

Value AclSysAdminController::DeleteDataUser(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    if (auto refused = sysadmin::AdminGate(*Base, k, sysadmin::Refusal::ResultInfo)) return *refused;
    constexpr sysadmin::DeleteRoute kRoute{"userid", "Delete data user", "delete user found : ", "User ID not found"};
    return sysadmin::DeleteByID(k, kRoute, [](const std::string& id) {
      acl::v2::User u;
      sysadmin::Stored stored = sysadmin::Classify(acl::v2::FindByID(u, id));
      if (stored.err) return stored.err;
      if (stored.found && !sysadmin::ManagesUser(u.Groups))
        return toolkit::Error(sysadmin::OtherApplicationMessage("user", u.LoginID));
      // The user's sessions end first: a deleted user must not stay signed in.
      if (toolkit::Error err = EndSessionsOf(id)) return err;
      u = acl::v2::User{};
      u.ID = id;
      return acl::v2::Delete(u);
    });
  });
}

Value AclSysAdminController::ResetPasswordByAdmin(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    if (auto refused = sysadmin::AdminGate(*Base, k, sysadmin::Refusal::Reset)) return *refused;
    return MailPasswordReset(*Base, k, ResetCaller::Administrator);
  });
}

}  // namespace webcb::controllers
