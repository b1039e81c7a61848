#include "apps/web-cb/controllers/acluser/password_handlers.h"

#include <optional>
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

Value ResetAnswer(const std::string& message, bool success) { return Value(M{{"message", message}, {"success", success}}); }

// One line of the server's log as BaseController::WriteLog writes it, for the mail worker.
void ResetLog(const std::string& text) { helper::Log()->Info(appshared::LiteralForm(Value(text)) + "\n\r"); }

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
  // The account's look-up, the token and the mail all go behind the answer (mail/send_queue.h), so
  // that an address with an account takes as long to answer as one without; why no mail went out (no
  // account, a directory account, a store that cannot be read, a failed send) is told only to the log.
  const std::string baseURL = base.PasswordResetBaseURL;
  auto compose = [email, baseURL]() -> std::optional<mail::Message> {
    auto [userID, tokenID, err] = acl::v2::ResetPassword(email);
    auto body = appshared::ResetMailBodyAfterLookup(email, baseURL, userID, tokenID, err, ResetLog);
    if (!body) return std::nullopt;
    return mail::Message{email, appshared::kPasswordResetSubject, *body};
  };
  const bool queued = mail::ResetMailQueue().Push(base.Mail, email, compose, [email](const std::string& text) {
    ResetLog("password reset of " + email + ": the mail was not sent: " + text);
  });
  if (!queued) base.WriteLog(Value("password reset of " + email + ": no mail: the mail queue is full"));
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
