// AclUserController's password routes: the reset mail, the page of its link and the saving of a new
// password.
#include <optional>
#include <string>

#include "acl/common/password.h"
#include "acl/v1/acl.h"
#include "acl/v2/acl.h"
#include "apps/rud-ev/controllers/acluser/acl_user_controller.h"
#include "apps/rud-ev/helper/config.h"
#include "apps/rud-ev/helper/log.h"
#include "apps/shared/literal_form.h"
#include "apps/shared/password_change.h"
#include "apps/shared/password_reset_mail.h"
#include "mail/mail.h"
#include "mail/send_queue.h"
#include "toolkit/convert.h"
#include "toolkit/m.h"
#include "toolkit/text_case.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace {

using toolkit::M;
using toolkit::Value;

constexpr const char* kDataNotComplete = "Data is not complete";
constexpr const char* kAddressNotPlain = "The e-mail address is not valid";
constexpr const char* kSessionNotMatch = "session is not match";
constexpr const char* kResetTooSoon = "Too many reset requests: please wait a moment and try again";
constexpr const char* kResetUnavailable = "The reset cannot be asked for now: please try again later";
constexpr const char* kDirectoryAccount = "Only login type basic permited to change";

Value ResetAnswer(const std::string& message, bool success) {
  return Value(M{{"message", message}, {"success", success}});
}

std::string Text(const M& body, const std::string& key) {
  return body.Has(key) && !body.Get(key).IsNil() ? toolkit::ToString(body.Get(key)) : std::string();
}

// The mail settings of the configuration as it stands now: host ("host" or "host:port", port 587 when
// none is named), sender, password (its secret variable first) and the authorities' file, if any.
mail::Settings MailSettings(const M& config) {
  mail::Settings s;
  s.Host = config.GetString("mailHost");
  s.Sender = config.GetString("mailSender");
  s.Password = helper::ConfigSecret(config, "mailPassword");
  s.CAFile = config.GetString("mailCAFile");
  s.ConnectTimeoutMs = 10000;
  return s;
}

// One line of the standard log as BaseController::WriteLog writes it, for the mail worker, which
// outlives no controller's call.
void ResetLog(const std::string& text) {
  helper::StandardLog(appshared::MaskedLiteralForm(Value(text)) + "\n\r");
}

std::string ConfiguredBase(const M& config) {
  std::string base = config.GetString("appBaseUrl");
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

}  // namespace

std::string ResetElsewhereMessage(const std::string& appBase) {
  return "Open this page at " + appBase + " to reset a password";
}

Value MailPasswordReset(const BaseController& controller, wefta::WebContext& k, ResetCaller caller) {
  k.Config.OutputType = wefta::OutputJson;
  M body;
  if (auto err = k.GetPayload(&body)) return ResetAnswer(err.Text(), false);
  if (!body.Has("email") || !body.Has("baseurl")) return ResetAnswer(kDataNotComplete, false);
  const M config = helper::ReadConfig();
  const std::string base = ConfiguredBase(config);
  std::string asked = Text(body, "baseurl");
  while (!asked.empty() && asked.back() == '/') asked.pop_back();
  if (base.empty()) return ResetAnswer(kResetBaseNotOurs, false);
  if (asked != base) return ResetAnswer(ResetElsewhereMessage(base), false);
  const std::string email = Text(body, "email");
  // One plain address: no header or second recipient can ride along.
  if (!mail::IsPlainAddress(email)) return ResetAnswer(kAddressNotPlain, false);
  // The login throttle's counts per address asked for and per client; every request counts.
  if (!acl::v2::AdmitPasswordReset(toolkit::LowerText(email), k.PeerAddress(), acl::v2::Now()))
    return ResetAnswer(kResetTooSoon, false);
  const mail::Settings settings = MailSettings(config);
  // No token while no mail can go out.
  if (!settings.Configured()) return ResetAnswer(kMailNotConfigured, false);

  if (caller == ResetCaller::Anyone) {
    // Anyone's answer goes out at once, the same for every plain address: the account's look-up, the
    // token and the mail all go behind it (mail/send_queue.h), so that an address with an account takes
    // as long to answer as one without, or one of a directory account. Why no mail went out (no
    // account, a directory account, a store that cannot be read, a failed send) is told only to the
    // log; a valid token goes out again with the next request.
    auto compose = [email, base]() -> std::optional<mail::Message> {
      auto [userID, tokenID, err] = acl::v1::ResetPassword(email);
      auto body = appshared::ResetMailBodyAfterLookup(email, base, userID, tokenID, err, ResetLog);
      if (!body) return std::nullopt;
      return mail::Message{email, appshared::kPasswordResetSubject, *body};
    };
    const bool queued = mail::ResetMailQueue().Push(settings, email, compose, [email](const std::string& text) {
      ResetLog("password reset of " + email + ": the mail was not sent: " + text);
    });
    if (!queued) controller.WriteLog(Value("password reset of " + email + ": no mail: the mail queue is full"));
    return ResetAnswer(email, true);
  }

  // An administrator waits for the look-up and the send and is told how they went.
  auto [userID, tokenID, err] = acl::v1::ResetPassword(email);
  if (err) {
    if (err.Text() == kDirectoryAccount) return ResetAnswer(err.Text(), false);
    if (err.Text().rfind("Found error", 0) == 0) {
      controller.WriteLog(Value("password reset: " + err.Text()));
      return ResetAnswer(kResetUnavailable, false);
    }
    controller.WriteLog(Value("password reset of " + email + " sends no mail: " + err.Text()));
    return ResetAnswer(err.Text(), false);
  }
  const mail::Message message{email, appshared::kPasswordResetSubject,
                              appshared::PasswordResetMailBody(base, userID, tokenID)};
  if (auto serr = mail::Send(settings, message)) {
    controller.WriteLog(Value("password reset of " + email + ": the mail was not sent: " + serr.Text()));
    return ResetAnswer(serr.Text(), false);
  }
  return ResetAnswer(email, true);
}

Value AclUserController::ResetPassword(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value { return MailPasswordReset(*Base, k, ResetCaller::Anyone); });
}

Value AclUserController::SaveNewPassword(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    k.Config.NoLog = true;
    k.Config.OutputType = wefta::OutputJson;
    M body;
    if (auto err = k.GetPayload(&body)) return Value(M{{"message", err.Text()}});
    const std::string sessionID = Base->GetSessionText(k, "sessionid");
    if (!body.Has("newpassword") || (!body.Has("tokenid") && sessionID.empty())) return Value(kDataNotComplete);
    const std::string newPassword = Text(body, "newpassword");
    if (std::string fault = acl::NewPasswordFault(newPassword); !fault.empty()) return Value(fault);

    toolkit::Error err;
    if (body.Has("tokenid")) {
      // The reset link's way: the token alone authorises the change, and the change claims it.
      err = acl::v1::ChangePasswordToken(Text(body, "userid"), newPassword, Text(body, "tokenid"));
    } else {
      auto [userID, ferr] = acl::v1::FindUserBySessionID(sessionID);
      if (ferr) return Value(ferr.Text());
      if (Text(body, "sessionid") != sessionID) return Value(kSessionNotMatch);
      // The old password is a login's guess: the login throttle counts it per login id and client.
      std::string login = Base->GetCurrentUsername(k);
      if (login.empty()) login = userID;
      err = appshared::ChangeFromOldPassword(login, k.PeerAddress(), [&] {
        return acl::v1::ChangePasswordFromOld(userID, newPassword, Text(body, "oldpassword"));
      });
    }
    if (err) return Value(err.Text());
    return Value();
  });
}

}  // namespace rudev::controllers
