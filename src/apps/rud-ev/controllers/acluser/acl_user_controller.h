// AclUserController: the routes under /rud-ev/acluser/ through which a person enters and leaves rud-ev
// on its own pages: the login page (Default), the login through the first version of the access
// control (Login), logout, the user list, and the self-service password reset by mail (ResetPassword),
// the page of its link (ConfirmReset) and the saving of a new password (SaveNewPassword).
//
// The login writes the framework session only once the access-control session and the user's record
// were both read, and moves the browser to a fresh framework session (its values carried over) against
// session fixation; a login that fails after the access-control session was opened ends that session
// again, so a refused login never leaves a working session behind.
//
// The reset mail goes only to the address stored for the account, over STARTTLS, and its link takes its
// base from the configuration (appBaseUrl), which the request's "baseurl" must equal. The answer is the
// same for an address no account has as for one that has an account; requests pass the login
// throttle's counts per address and per client.
//
// Every route but ResetPassword leaves the framework's request log line out. Nothing here logs or
// answers a password, a hash or a request body.
//
// The top menu (acl_user_top_menu.cpp): the signed-in user's rud-ev menu as the first version of the
// access control gives it, with rud-ev's icons, "Back To Home" first for a user of several
// applications, and the productivity entries either dropped or given a sealed hand-over link into the
// internal application the portal keeps for the user. The menu's read error is the whole answer.
//
// Threads: one object serves every request at once; it holds only the shared base.
#pragma once

#include <string>

#include "apps/rud-ev/controllers/base/app_controller.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace rudev::controllers {

// The answer of a reset whose mail settings are missing; no token is made.
inline constexpr const char* kMailNotConfigured = "Mail is not configured";
// The answer of a reset while no appBaseUrl is configured: no link could be made.
inline constexpr const char* kResetBaseNotOurs = "The reset address is not this application's address";
// The answer of a reset whose "baseurl" is not the configured appBaseUrl (without a trailing "/"): the
// page was opened at another address, so the person is told the one to open.
std::string ResetElsewhereMessage(const std::string& appBase);

// Who asks for a reset mail: anyone (the sign-in page's reset), or an administrator of the system
// administration.
enum class ResetCaller { Anyone, Administrator };

// The reset mail of the request's body {"email", "baseurl"}: the answer {"message", "success"}. For
// anyone, an address no account has gets the answer an account's address gets (the refusal goes to the
// log); an administrator is told the refusal ("Username not found", ...). Both pass the login
// throttle's counts and send only to the address stored for the account.
toolkit::Value MailPasswordReset(const BaseController& controller, wefta::WebContext& k, ResetCaller caller);

class AclUserController : public AppController {
 public:
  using AppController::AppController;

  // The login page acluser/default.html without a layout; with an active session (which this extends) a
  // redirect to /rud-ev/dashboard/default.
  toolkit::Value Default(wefta::WebContext& k);
  // The users' id, "loginid" and "fullname" as a ResultInfo; needs the session and the RBCONFIGUSER read
  // right.
  toolkit::Value GetUserList(wefta::WebContext& k);
  // The page of the reset link (acluser/confirmreset.html, no layout).
  toolkit::Value ConfirmReset(wefta::WebContext& k);
  // Body {"username", "password"}: {"valid", "message", "sessionid", "role", "prefix"}; null when the
  // session record cannot be read, a failure ResultInfo when the user record cannot be.
  toolkit::Value Login(wefta::WebContext& k);
  // Ends the access-control session and redirects to /acluser/default; {"message": "logout process
  // found : ..."} when the access control refuses (the session key kept).
  toolkit::Value Logout(wefta::WebContext& k);
  // Body {"email", "baseurl"}: {"message", "success"}: the address and true once the mail went out (and
  // for an address no account has), else the failure's text and false.
  toolkit::Value ResetPassword(wefta::WebContext& k);
  // Body {"newpassword", and "userid" with "tokenid", or "sessionid" with "oldpassword"}: JSON null once
  // the password changed, else the failure's text.
  toolkit::Value SaveNewPassword(wefta::WebContext& k);

  // The signed-in user's top menu (acl_user_top_menu.cpp).
  toolkit::Value GetListTopMenu(wefta::WebContext& k);

  // The user records of the session's category through the first version (user_record_handlers.cpp),
  // answering the Result envelope with every password field empty. Rights: "RBCONFIGUSER" (Read to list
  // and read, Create or Update to save by whether the id is stored, Delete to delete); reads, deletes
  // and saves over a stored id only of users whose "appcategory" is the session's (GetPrefix), and a
  // user holding (or given) a group that is part of the administration only by an administrator;
  // otherwise "NOK" "Access denied".
  //
  // The page acluser/crud.html in the layout, with "metric-upload.html" and "clarity-upload.html".
  toolkit::Value CRUD(wefta::WebContext& k);
  // The users whose stored "appcategory" is the session's, in stored order.
  toolkit::Value GetUser(wefta::WebContext& k);
  // Body: a user (its "_id"): the stored user.
  toolkit::Value SelectUser(wefta::WebContext& k);
  // Body: a user (its "_id"): deletes it and answers the body's user.
  toolkit::Value DeleteUser(wefta::WebContext& k);
  // Body: a user. A new id is a 24-digit hex object id; the trimmed password is set (slow form) when it
  // is not empty and is neither the stored hash nor the stored password typed again, and a new user
  // gets its given password and the session's category; the other declared fields are saved. The rule of
  // every rud-ev user save holds (apps/shared/account_admin.h): a body without "LoginID" is refused
  // before anything is read; only rud-ev's roles are given (a group of another application passes only
  // when the stored user holds it, and stays), only an account holding a rud-ev role is changed, the
  // password and sign-in only of one whose every group is rud-ev's, and a new or renamed user whose login
  // id another account holds is refused ("Acl.Save: acl user is exist"). A delete leaves an account that
  // holds another application's group.
  toolkit::Value SaveUser(wefta::WebContext& k);

  WEFTA_CONTROLLER(AclUserController, AppController,
                   (Default)(GetUserList)(ConfirmReset)(Login)(Logout)(ResetPassword)(SaveNewPassword)
                    (GetListTopMenu)(CRUD)(GetUser)(SelectUser)(DeleteUser)(SaveUser))
};

}  // namespace rudev::controllers
