// The legacy login against "SysUsers" and "SysRoles", and its logout.
#include <string>
#include <vector>

#include "acl/common/password.h"
#include "acl/v2/acl.h"
#include "apps/shared/avoid_panic.h"
#include "apps/shared/store_reads.h"
#include "apps/web-cb/controllers/acluser/acl_user_controller.h"
#include "apps/web-cb/controllers/login/login_controller.h"
#include "apps/web-cb/controllers/logout/logout_controller.h"
#include "apps/web-cb/models/masters.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/print.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

namespace {

using toolkit::M;
using toolkit::Value;

struct LegacyLogin {
  std::string UserName;
  std::string Password;
  bool RememberMe = false;
};
PXQ_RECORD(controllers, LegacyLogin, (UserName)(Password)(RememberMe))

Value Refusal(const std::string& message) { return Value(M{{"Valid", false}, {"Message", message}}); }

// A decoding error without the body it repeats (the body holds the password).
std::string WithoutBody(const std::string& text) {
  const std::size_t at = text.find(" .Bytes Data: ");
  return at == std::string::npos ? text : text.substr(0, at);
}

// The records of the collection whose key equals the text, through the application's data context.
template <class T>
toolkit::Error FindAll(const BaseController& base, const std::string& key, const std::string& text, std::vector<T>* rows) {
  auto [cur, err] = base.Ctx->Find(T{}, M{{"where", Value(dalven::Eq(key, Value(text)))}});
  if (err || !cur) return err ? err : toolkit::Error("No cursor");
  return cur->Fetch(rows, 0, true);
}

// Rewrites an older digest in the salted slow form, only while the stored value is still that digest;
// a failure leaves the digest, which keeps working.
void UpgradeLegacyPassword(const BaseController& base, const webcb::SysUserModel& user, const std::string& password) {
  const dalven::ConnectionPtr conn = base.Ctx ? base.Ctx->Connection : nullptr;
  if (!conn) return;
  auto q = conn->NewQuery()
               ->From("SysUsers")
               ->Where({dalven::Eq("_id", Value(user.Id)), dalven::Eq("password", Value(user.Password))})
               ->Update();
  q->SetConfig(dalven::SettingUpsert, Value(false));
  if (auto err = q->Exec(M{{"data", Value(M{{"password", Value(acl::HashPassword(password))}})}}))
    base.WriteLog(Value("The legacy password of " + user.Username + " stays in its older form: " + err.Text()));
  q->Close();
}

}  // namespace

Value LoginController::Default(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    k.Config.NoLog = true;
    k.Config.OutputType = wefta::OutputTemplate;
    k.Config.LayoutTemplate.clear();
    return Value(std::string());
  });
}

Value LoginController::Do(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    k.Config.NoLog = true;
    k.Config.OutputType = wefta::OutputJson;
    LegacyLogin req;
    if (auto err = k.GetPayload(&req)) {
      const std::string text = WithoutBody(err.Text());
      Base->WriteLog(Value(text));
      return Refusal("Backend Error " + text);
    }

    const std::string address = k.PeerAddress();
    const toolkit::Time admitted = acl::v2::Now();
    if (!acl::v2::AdmitLogin(req.UserName, address, admitted)) {
      toolkit::Println("# Legacy login refused unchecked: too many failed logins of this name or address");
      return Refusal(kLegacyLoginRefused);
    }
    std::vector<webcb::SysUserModel> users;
    if (auto err = FindAll(*Base, "username", req.UserName, &users)) {
      acl::v2::LoginUncounted(req.UserName, address, admitted);
      return Refusal(err.Text());
    }
    if (users.empty()) {
      acl::CheckLoginPassword(req.Password, "");  // the work of a check, as for a name that exists
      return Value(std::string(kLegacyLoginRefused));
    }
    webcb::SysUserModel user = users.front();
    const acl::PasswordCheck checked = acl::CheckLoginPassword(req.Password, user.Password);
    if (!checked.match) return Refusal(kLegacyLoginRefused);
    // The password was right: the attempt is no guess, whatever follows.
    acl::v2::LoginSucceeded(req.UserName, address, admitted);
    if (!user.Enable) return Refusal("Your account is disabled, please contact administrator to enable it.");

    std::vector<webcb::SysRolesModel> roles;
    if (auto err = FindAll(*Base, "name", user.Roles, &roles)) return Value(Base->ErrorResultInfo(err.Text()));
    if (checked.outdated) UpgradeLegacyPassword(*Base, user, req.Password);

    // The session keeps the user without its password.
    webcb::SysUserModel kept = user;
    kept.Password.clear();
    const std::string userid(reinterpret_cast<const char*>(user.Id.Bytes().data()), user.Id.Bytes().size());
    k.RenewSession(true);
    k.SetSession("userid", Value(userid));
    k.SetSession("username", Value(user.Username));
    k.SetSession("usermodel", Value(kept));
    k.SetSession("roles", Value(roles));
    webcb::SysUserLogModel log = user.GetLoginLog();
    if (auto err = Base->Ctx->Save(log)) Base->WriteLog(Value(err.Text()));
    return Value(M{{"Valid", true}, {"Message", ""}});
  });
}

Value LogoutController::Do(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    // The access-control session ends as at /web-cb/acluser/logout: the same cookie reads no
    // application afterwards.
    toolkit::Error err = EndAccessSession(k);
    for (const char* key : {"userid", "username", "usermodel", "roles"}) k.SetSession(key, Value());
    if (err) {
      Base->WriteLog(Value(err.Text()));
      k.Config.OutputType = wefta::OutputJson;
      return Value(M{{"message", "logout process found : " + err.Text()}});
    }
    Base->Redirect(k, "login", "default");
    k.Config.OutputType = wefta::OutputNone;
    return Value(std::string());
  });
}

}  // namespace webcb::controllers
