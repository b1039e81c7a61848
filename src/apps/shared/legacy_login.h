// The legacy login of web-cb and rud-ev against an application's own users ("SysUsers") and roles
// ("SysRoles"), its logout, and the first legacy role of a session. The applications differ only in
// their record types and base controller, passed as template parameters (Base needs `Ctx`, `WriteLog`
// and `ErrorResultInfo`; User and Role are the application's SysUserModel and SysRolesModel).
//
// The login's nine steps: decode {UserName, Password, RememberMe}; pass the access control's login
// throttle (per name and client address); find the users of the name; an unknown name costs the same
// hash work and answers the bare text kLegacyLoginRefused; the first user found is compared in constant
// time (an older lower-case MD5 digest or the salted slow form); a wrong password answers {"Valid":
// false, "Message": kLegacyLoginRefused}, a disabled account its message; the roles of the user are read
// (a failure ResultInfo when they cannot be); the framework session gets a fresh id keeping its other
// values and the four values "userid", "username", "usermodel" (without the password) and "roles"; a
// digest is rewritten in the slow form; one "SysUsersLog" row is saved (a failure is only logged). No
// password, digest or request body reaches a log line or an answer.
//
// Threads: the functions hold no state of their own; they may run from any request at once.
#pragma once

#include <string>
#include <vector>

#include "acl/common/password.h"
#include "acl/v2/acl.h"
#include "dalven/connection.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/error.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/print.h"
#include "toolkit/record.h"
#include "toolkit/value.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace appshared {

// The refusal of the legacy login, which tells nothing about what was wrong.
inline constexpr const char* kLegacyLoginRefused = "Invalid Username or password!";

struct LegacyLoginRequest {
  std::string UserName;
  std::string Password;
  bool RememberMe = false;
};
PXQ_RECORD(appshared, LegacyLoginRequest, (UserName)(Password)(RememberMe))

// What a body that does not decode does to the login: web-cb refuses it, rud-ev goes on with the
// members decoded and carries the failure in its success message.
enum class UndecodedLoginBody { Refuse, LogInWithMessage };

namespace legacy_detail {

inline toolkit::Value Refusal(const std::string& message) {
  return toolkit::Value(toolkit::M{{"Valid", false}, {"Message", message}});
}

// A decoding error without the body it repeats (the body holds the password).
inline std::string WithoutBody(const std::string& text) {
  const std::size_t at = text.find(" .Bytes Data: ");
  return at == std::string::npos ? text : text.substr(0, at);
}

// The records of the collection whose key equals the text, through the application's data context.
template <class T, class Base>
toolkit::Error FindAll(const Base& base, const std::string& key, const std::string& text, std::vector<T>* rows) {
  auto [cur, err] = base.Ctx->Find(T{}, toolkit::M{{"where", toolkit::Value(dalven::Eq(key, toolkit::Value(text)))}});
  if (err || !cur) return err ? err : toolkit::Error("No cursor");
  return cur->Fetch(rows, 0, true);
}

// Rewrites an older digest in the salted slow form, only while the stored value is still that digest;
// a failure leaves the digest, which keeps working.
template <class User, class Base>
void UpgradeLegacyPassword(const Base& base, const User& user, const std::string& password) {
  const dalven::ConnectionPtr conn = base.Ctx ? base.Ctx->Connection : nullptr;
  if (!conn) return;
  auto q = conn->NewQuery()
               ->From("SysUsers")
               ->Where({dalven::Eq("_id", toolkit::Value(user.Id)), dalven::Eq("password", toolkit::Value(user.Password))})
               ->Update();
  q->SetConfig(dalven::SettingUpsert, toolkit::Value(false));
  if (auto err = q->Exec(toolkit::M{{"data", toolkit::Value(toolkit::M{{"password", toolkit::Value(acl::HashPassword(password))}})}}))
    base.WriteLog(toolkit::Value("The legacy password of " + user.Username + " stays in its older form: " + err.Text()));
  q->Close();
}

}  // namespace legacy_detail

// The login route's whole work (see the top of this file); the caller sets nothing before.
template <class User, class Role, class Base>
toolkit::Value LegacyLogin(const Base& base, wefta::WebContext& k, UndecodedLoginBody undecoded) {
  using toolkit::M;
  using toolkit::Value;
  using legacy_detail::Refusal;
  k.Config.NoLog = true;
  k.Config.OutputType = wefta::OutputJson;
  LegacyLoginRequest req;
  std::string message;
  if (auto err = k.GetPayload(&req)) {
    const std::string text = legacy_detail::WithoutBody(err.Text());
    base.WriteLog(Value(text));
    message = "Backend Error " + text;
    if (undecoded == UndecodedLoginBody::Refuse) return Refusal(message);
  }

  const std::string address = k.PeerAddress();
  const toolkit::Time admitted = acl::v2::Now();
  if (!acl::v2::AdmitLogin(req.UserName, address, admitted)) {
    toolkit::Println("# Legacy login refused unchecked: too many failed logins of this name or address");
    return Refusal(kLegacyLoginRefused);
  }
  std::vector<User> users;
  if (auto err = legacy_detail::FindAll(base, "username", req.UserName, &users)) {
    acl::v2::LoginUncounted(req.UserName, address, admitted);
    return Refusal(err.Text());
  }
  if (users.empty()) {
    acl::CheckLoginPassword(req.Password, "");  // the work of a check, as for a name that exists
    return Value(std::string(kLegacyLoginRefused));
  }
  User user = users.front();
  const acl::PasswordCheck checked = acl::CheckLoginPassword(req.Password, user.Password);
  if (!checked.match) return Refusal(kLegacyLoginRefused);
  // The password was right: the attempt is no guess, whatever follows.
  acl::v2::LoginSucceeded(req.UserName, address, admitted);
  if (!user.Enable) return Refusal("Your account is disabled, please contact administrator to enable it.");

  std::vector<Role> roles;
  if (auto err = legacy_detail::FindAll(base, "name", user.Roles, &roles)) return Value(base.ErrorResultInfo(err.Text()));
  if (checked.outdated) legacy_detail::UpgradeLegacyPassword(base, user, req.Password);

  // The session keeps the user without its password.
  User kept = user;
  kept.Password.clear();
  const std::string userid(reinterpret_cast<const char*>(user.Id.Bytes().data()), user.Id.Bytes().size());
  k.RenewSession(true);
  k.SetSession("userid", Value(userid));
  k.SetSession("username", Value(user.Username));
  k.SetSession("usermodel", Value(kept));
  // The roles as plain maps and lists (an empty list when none matched), as the base controllers read
  // them back.
  auto [tree, treeErr] = toolkit::ParseJson(toolkit::Jsonify(Value(roles)));
  k.SetSession("roles", treeErr || !tree.IsList() ? Value(toolkit::List{}) : tree);
  auto log = user.GetLoginLog();
  if (auto err = base.Ctx->Save(log)) base.WriteLog(Value(err.Text()));
  return Value(M{{"Valid", true}, {"Message", message}});
}

// Ends the access-control session the request carries and empties "sessionid"; the error when the
// access control cannot end it.
inline toolkit::Error EndAccessSession(wefta::WebContext& k) {
  const auto text = [&](const char* key) {
    const toolkit::Value v = k.Session(key);
    return v.IsString() ? v.Str() : std::string();
  };
  const std::string username = text("username");
  if (!username.empty()) toolkit::Println("# ", username, " - Logging Out");
  const std::string sid = text("sessionid");
  if (!sid.empty())
    if (toolkit::Error err = acl::v2::Logout(sid)) return err;
  k.SetSession("sessionid", toolkit::Value(std::string()));
  return {};
}

// The legacy logout: the access-control session ends, the four legacy values are emptied (the legacy
// menu rights end with the login) and the browser goes with 307 to /login/default; when the access
// control fails, {"message": "logout process found : " + its text}.
template <class Base>
toolkit::Value LegacyLogout(const Base& base, wefta::WebContext& k) {
  toolkit::Error err = EndAccessSession(k);
  for (const char* key : {"userid", "username", "usermodel", "roles"}) k.SetSession(key, toolkit::Value());
  if (err) {
    base.WriteLog(toolkit::Value(err.Text()));
    k.Config.OutputType = wefta::OutputJson;
    return toolkit::Value(toolkit::M{{"message", "logout process found : " + err.Text()}});
  }
  base.Redirect(k, "login", "default");
  k.Config.OutputType = wefta::OutputNone;
  return toolkit::Value(std::string());
}

// The first of the session's legacy roles ("roles"); false when there is none or it does not decode.
template <class Role>
bool FirstLegacyRole(wefta::WebContext& k, Role* role) {
  const toolkit::Value roles = k.Session("roles");
  if (!roles.IsList() || roles.Len() == 0) return false;
  return !toolkit::Unjson(toolkit::Jsonify(roles.Items().front()), role);
}

}  // namespace appshared
