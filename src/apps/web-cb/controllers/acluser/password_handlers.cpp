#include "apps/web-cb/controllers/acluser/password_handlers.h"

#include <string>
#include <tuple>

#include "acl/common/password.h"
#include "acl/v2/acl.h"
#include "apps/shared/avoid_panic.h"
#include "apps/shared/literal_form.h"
#include "apps/shared/password_change.h"
#include "apps/shared/password_reset_mail.h"
#include "apps/web-cb/helper/log.h"
#include "mail/mail.h"
#include "mail/send_queue.h"
#include "toolkit/convert.h"
#include "toolkit/m.h"
#include "toolkit/text_case.h"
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
constexpr const char* kResetTooSoon = "Too many reset requests: please wait a moment and try again";
constexpr const char* kResetUnavailable = "The reset cannot be asked for now: please try again later";

Value ResetAnswer(const std::string& message, bool success) { return Value(M{{"message", message}, {"success", success}}); }

// A request value as text: the empty text when missing, any other value by its text form.
std::string Text(const M& body, const std::string& key) { return body.Has(key) ? toolkit::ToString(body.Get(key)) : ""; }

}  // namespace

Value MailPasswordReset(const BaseController& base, wefta::WebContext& k, ResetCaller caller) {
  M body;
  if (auto err = k.GetPayload(&body)) return ResetAnswer(err.Text(), false);
  if (!body.Has("email") || !body.Has("baseurl")) return ResetAnswer(kDataNotComplete, false);
  // "baseurl" only has to be there: the link's base is the configured one.
  const std::string email = Text(body, "email");
  if (!mail::IsPlainAddress(email)) return ResetAnswer(kAddressNotPlain, false);
  const bool configured = base.Mail.Configured() && !base.PasswordResetBaseURL.empty();
  if (caller == ResetCaller::Administrator) {
    auto [userID, tokenID, err] = acl::v2::ResetPassword(email);
    if (err) return ResetAnswer(err.Text(), false);
    if (!configured) return ResetAnswer(kMailNotConfigured, false);
    const mail::Message message{email, appshared::kPasswordResetSubject,
                                appshared::PasswordResetMailBody(base.PasswordResetBaseURL, userID, tokenID)};
    if (auto serr = mail::Send(base.Mail, message)) return ResetAnswer(serr.Text(), false);
    return ResetAnswer(email, true);
  }

  // Anyone's request: the login throttle's counts per address asked for and per client, every request
  // counted; then one answer whatever the address names, and no token while no mail can go out.
  if (!acl::v2::AdmitPasswordReset(toolkit::LowerText(email), k.PeerAddress(), acl::v2::Now()))
    return ResetAnswer(kResetTooSoon, false);
  if (!configured) return ResetAnswer(kMailNotConfigured, false);
  auto [userID, tokenID, err] = acl::v2::ResetPassword(email);
  if (err) {
    // A store that cannot be read fails every address alike; any other refusal (no account of the
    // address, a directory account) is told only to the log.
    if (err.Text().rfind("Found error", 0) == 0) {
      base.WriteLog(Value("password reset: " + err.Text()));
      return ResetAnswer(kResetUnavailable, false);
    }
    base.WriteLog(Value("password reset of " + email + " sends no mail: " + err.Text()));
    return ResetAnswer(email, true);
  }
  const mail::Message message{email, appshared::kPasswordResetSubject,
                              appshared::PasswordResetMailBody(base.PasswordResetBaseURL, userID, tokenID)};
  // The answer goes out at once and the mail behind it, so that an address with an account takes as
  // long to answer as one without; a failed send is told only to the log.
  const bool queued = mail::ResetMailQueue().Push(base.Mail, message, [email](const std::string& text) {
    helper::Log()->Info(appshared::LiteralForm(Value("password reset of " + email + ": the mail was not sent: " + text)) + "\n\r");
  });
  if (!queued) base.WriteLog(Value("password reset of " + email + ": the mail was not sent: the mail queue is full"));
  return ResetAnswer(email, true);
}

Value AclUserPasswordHandlers::ResetPassword(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    k.Config.OutputType = wefta::OutputJson;
    return MailPasswordReset(*Base, k, ResetCaller::Anyone);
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
    if (std::string fault = acl::NewPasswordFault(newPassword); !fault.empty()) return Value(fault);

    toolkit::Error err;
    if (body.Has("tokenid")) {
      // The reset link's way: the token alone authorises the change, and the change claims it.
      err = acl::v2::ChangePasswordToken(Text(body, "userid"), newPassword, Text(body, "tokenid"));
    } else {
      auto [userID, ferr] = acl::v2::FindUserBySessionID(sessionID);
      if (ferr) return Value(ferr.Text());
      if (Text(body, "sessionid") != sessionID) return Value(kSessionNotMatch);
      // The old password is a login's guess: the login throttle counts it per login id and client.
      std::string login = Base->GetCurrentUsername(k);
      if (login.empty()) login = userID;
      err = appshared::ChangeFromOldPassword(login, k.PeerAddress(), [&] {
        return acl::v2::ChangePasswordFromOld(userID, newPassword, Text(body, "oldpassword"));
      });
    }
    if (err) return Value(err.Text());
    return Value();
  });
}

}  // namespace webcb::controllers
