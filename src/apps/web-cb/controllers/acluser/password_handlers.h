// The password routes of AclUserController (/web-cb/acluser/): the self-service reset by mail
// (ResetPassword), the page its link opens (ConfirmReset) and the saving of a new password, with the
// mailed token or from the old one in a signed-in session (SaveNewPassword).
//
// Anyone may ask for a reset: the mail goes only to the address stored for the account, and its link
// takes its base from the configuration (BaseController::PasswordResetBaseURL), never from the
// request's "baseurl" (which must still be there). The token is the access control's: asking twice
// mails the same one while it is valid, and saving with it claims it, so a link works once.
//
// Threads: the routes share the base controller read-only; the access control guards its own data.
#pragma once

#include "apps/web-cb/controllers/base/app_controller.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace webcb::controllers {

// The answer when the mail settings or the reset links' base are missing; the token stays valid.
inline constexpr const char* kMailNotConfigured = "Mail is not configured";

// Who asks for a reset mail: anyone (the sign-in page's reset), or an administrator of the system
// administration.
enum class ResetCaller { Anyone, Administrator };

// The reset mail of the request's body {"email", "baseurl"}: the answer {"message", "success"}. For
// anyone, the answer never tells whether the address has an account: the address with "success" true
// where mail is configured (the mail goes out only to an account's address; a refusal or a failed send
// goes to the log), "Mail is not configured" for every address where it is not, with no token made;
// the requests pass the login throttle's counts per address and per client. For an administrator the
// answer names the refusal ("Username not found", ...), and a token is made before the mail settings
// are looked at.
toolkit::Value MailPasswordReset(const BaseController& base, wefta::WebContext& k, ResetCaller caller);

class AclUserPasswordHandlers : public AppController {
 public:
  using AppController::AppController;

  // Body {"email", "baseurl"}: mails the account of that address a link with its reset token. Answers
  // {"message": the address, "success": true} for every plain address while mail is configured, or the
  // failure's text with "success" false ("Data is not complete", "Mail is not configured", the
  // throttle's wait).
  toolkit::Value ResetPassword(wefta::WebContext& k);
  // The page of the link (acluser/confirmreset.html, no layout).
  toolkit::Value ConfirmReset(wefta::WebContext& k);
  // Body {"newpassword", and "userid" with "tokenid", or "sessionid" with "oldpassword"}: JSON null once
  // the password changed, else the failure's text. The new password follows the access control's
  // length rule (acl/common/password.h); the old-password check passes the login throttle.
  toolkit::Value SaveNewPassword(wefta::WebContext& k);

  WEFTA_CONTROLLER(AclUserPasswordHandlers, AppController, (ResetPassword)(ConfirmReset)(SaveNewPassword))
};

}  // namespace webcb::controllers
