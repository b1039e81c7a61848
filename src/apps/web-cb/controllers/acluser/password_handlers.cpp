#include "apps/web-cb/controllers/acluser/password_handlers.h"

#include <string>
#include <tuple>

#include "acl/v2/acl.h"
#include "apps/shared/avoid_panic.h"
#include "apps/shared/password_reset_mail.h"
#include "mail/mail.h"
#include "toolkit/convert.h"
#include "toolkit/m.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

namespace {

using toolkit::M;
using toolkit::Value;

constexpr const char* kDataNotComplete = "Data is not complete";
constexpr const char* kAddressNotPlain = "The e-mail address is not valid";
constexpr const char* kNewPasswordEmpty = "The new password is empty";
constexpr const char* kSessionNotMatch = "session is not match";

Value ResetAnswer(const std::string& message, bool success) { return Value(M{{"message", message}, {"success", success}}); }

// A request value as text: the empty text when missing, any other value by its text form.
std::string Text(const M& body, const std::string& key) { return body.Has(key) ? toolkit::ToString(body.Get(key)) : ""; }

}  // namespace

Value MailPasswordReset(const BaseController& base, wefta::WebContext& k) {
  M body;
  if (auto err = k.GetPayload(&body)) return ResetAnswer(err.Text(), false);
  if (!body.Has("email") || !body.Has("baseurl")) return ResetAnswer(kDataNotComplete, false);
  // "baseurl" only has to be there: the link's base is the configured one.
  const std::string email = Text(body, "email");
  if (!mail::IsPlainAddress(email)) return ResetAnswer(kAddressNotPlain, false);
  auto [userID, tokenID, err] = acl::v2::ResetPassword(email);
  if (err) return ResetAnswer(err.Text(), false);
  if (!base.Mail.Configured() || base.PasswordResetBaseURL.empty()) return ResetAnswer(kMailNotConfigured, false);
  const mail::Message message{email, appshared::kPasswordResetSubject,
                              appshared::PasswordResetMailBody(base.PasswordResetBaseURL, userID, tokenID)};
  if (auto serr = mail::Send(base.Mail, message)) return ResetAnswer(serr.Text(), false);
  return ResetAnswer(email, true);
}

Value AclUserPasswordHandlers::ResetPassword(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    k.Config.OutputType = wefta::OutputJson;
    return MailPasswordReset(*Base, k);
  });
}

Value AclUserPasswordHandlers::ConfirmReset(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    k.Config.NoLog = true;
    k.Config.OutputType = wefta::OutputTemplate;
    k.Config.LayoutTemplate = "";
    return Value(std::string());
  });
}

Value AclUserPasswordHandlers::SaveNewPassword(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    k.Config.NoLog = true;
    k.Config.OutputType = wefta::OutputJson;
    M body;
    if (auto err = k.GetPayload(&body)) return Value(M{{"message", err.Text()}});
    const Value stored = k.Session("sessionid", Value(std::string()));
    const std::string sessionID = stored.IsString() ? stored.Str() : std::string();
    if (!body.Has("newpassword") || (!body.Has("tokenid") && sessionID.empty())) return Value(kDataNotComplete);
    const std::string newPassword = Text(body, "newpassword");
    if (newPassword.empty()) return Value(kNewPasswordEmpty);

    toolkit::Error err;
    if (body.Has("tokenid")) {
      // The reset link's way: the token alone authorises the change, and the change claims it.
      err = acl::v2::ChangePasswordToken(Text(body, "userid"), newPassword, Text(body, "tokenid"));
    } else {
      auto [userID, ferr] = acl::v2::FindUserBySessionID(sessionID);
      if (ferr) return Value(ferr.Text());
      if (Text(body, "sessionid") != sessionID)
        err = toolkit::Error(kSessionNotMatch);
      else
        err = acl::v2::ChangePasswordFromOld(userID, newPassword, Text(body, "oldpassword"));
    }
    if (err) return Value(err.Text());
    return Value();
  });
}

}  // namespace webcb::controllers
