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

// The reset mail of the request's body {"email", "baseurl"}, as ResetPassword sends it (the system
// administration's reset by an administrator sends the same): the answer {"message", "success"}.
toolkit::Value MailPasswordReset(const BaseController& base, wefta::WebContext& k);

class AclUserPasswordHandlers : public AppController {
 public:
  using AppController::AppController;

  // Body {"email", "baseurl"}: mails the account of that address a link with its reset token. Answers
  // {"message": the address, "success": true}, or the failure's text with "success" false ("Data is not
  // complete", "Username not found", "Only login type basic permited to change", the send's error).
  toolkit::Value ResetPassword(wefta::WebContext& k);
  // The page of the link (acluser/confirmreset.html, no layout).
  toolkit::Value ConfirmReset(wefta::WebContext& k);
  // Body {"newpassword", and "userid" with "tokenid", or "sessionid" with "oldpassword"}: JSON null once
  // the password changed, else the failure's text.
  toolkit::Value SaveNewPassword(wefta::WebContext& k);

  WEFTA_CONTROLLER(AclUserPasswordHandlers, AppController, (ResetPassword)(ConfirmReset)(SaveNewPassword))
};

}  // namespace webcb::controllers
