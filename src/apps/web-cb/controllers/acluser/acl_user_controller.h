// AclUserController: the routes under /web-cb/acluser/ through which a person enters and leaves web-cb:
// the login page (Default), the login against the access control (Login, the credential check of
// login.h), logout, the top menu of the application's pages and the user list; and, from its layer
// AclUserPasswordHandlers (password_handlers.h), the password reset by mail, the page of its link and
// the saving of a new password.
//
// The login fills the framework session only once every read it needs has succeeded, and moves the
// browser to a fresh framework session (its values carried over) against session fixation; a login
// that fails after the access-control session was opened ends that session again.
//
// Threads: one object serves every request at once; it holds only the shared base.
#pragma once

#include "apps/web-cb/controllers/acluser/login.h"
#include "apps/web-cb/controllers/acluser/password_handlers.h"
#include "apps/web-cb/controllers/base/app_controller.h"
#include "toolkit/error.h"
#include "toolkit/value.h"

namespace webcb::controllers {

// Ends the request's access-control session (every application it reads signs out with it) and
// empties the framework session's "sessionid"; the access control's error, the session kept, when it
// cannot end it.
toolkit::Error EndAccessSession(wefta::WebContext& k);

class AclUserController : public AclUserPasswordHandlers {
 public:
  using AclUserPasswordHandlers::AclUserPasswordHandlers;

  // The login page acluser/default.html without a layout; with an active session a redirect to the
  // dashboard (which extends the session).
  toolkit::Value Default(wefta::WebContext& k);
  // The login: "username" and "password" from the JSON body; {"valid", "message", "sessionid",
  // "prefix", "LandingPage"}, or a ResultInfo when the user's row or rights cannot be read.
  toolkit::Value Login(wefta::WebContext& k);
  // Ends the session and redirects to the login page; {"message": "logout process found : ..."} in
  // JSON when the access control cannot end it.
  toolkit::Value Logout(wefta::WebContext& k);
  // The menu tree of the session for web-cb, after "Back To Home" for users of several applications.
  toolkit::Value GetListTopMenu(wefta::WebContext& k);
  // The users (login id, full name, groups); needs the CONFIGUSER read right.
  toolkit::Value GetUserList(wefta::WebContext& k);

  WEFTA_CONTROLLER(AclUserController, AclUserPasswordHandlers, (Default)(Login)(Logout)(GetListTopMenu)(GetUserList))
};

}  // namespace webcb::controllers
