// The signed-in user's own password.
#include <vector>

#include "acl/common/password.h"
#include "acl/v2/acl.h"
#include "apps/main/controllers/admin_route.h"
#include "apps/main/controllers/controllers.h"

namespace portal {

namespace {

struct PasswordPayload {
  std::string OldPassword;
  std::string NewPassword;
  std::string Confirmation;
};
PXQ_RECORD(portal, PasswordPayload, (OldPassword)(NewPassword)(Confirmation))

}  // namespace

toolkit::Value AccountController::Password(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    k.Config.OutputType = wefta::OutputTemplate;
    // With no grants listed, an active session is enough to see the page. On refusal the call has
    // already set the redirect to the login page, so an empty value is returned.
    if (!ValidateAccessOfRequestedURL(k, {})) return toolkit::Value();
    return toolkit::Value(SetViewData());
  });
}

toolkit::Value AccountController::ChangePassword(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    k.Config.OutputType = wefta::OutputJson;
    bool active = false;
    // IsLoggedIn sees just that a session id is stored; Authenticate asks the access control
    // whether that session is still active. Both must hold before the session's user values are
    // used.
    if (IsLoggedIn(k)) Authenticate(k, [&] { active = true; }, nullptr);
    if (!active) return Refuse(*this, "Your session has ended; please sign in again.");
    std::string userID = GetCurrentUserID(k);
    std::string login = GetCurrentUsername(k);
    if (userID.empty() || login.empty()) return Refuse(*this, "Your session has ended; please sign in again.");

    PasswordPayload p;
    if (auto err = k.GetPayload(&p)) return Refuse(*this, err.Text());
    if (p.OldPassword.empty()) return Refuse(*this, "Please enter your current password.");
    if (std::string fault = acl::NewPasswordFault(p.NewPassword); !fault.empty()) return Refuse(*this, fault);
    if (p.NewPassword != p.Confirmation) return Refuse(*this, "The two new passwords differ.");
    if (p.NewPassword == p.OldPassword) return Refuse(*this, "The new password is the current one.");

    // The login's records are read before a password is changed, so a directory record among them
    // refuses the request while the stored passwords are still untouched.
    std::vector<acl::v2::User> records;
    if (auto err = FindAll(Conn, "acl_users", {dalven::Eq("loginid", login)}, &records))
      return Refuse(*this, err.Text());
    for (const auto& u : records)
      if (u.LoginType == acl::v2::LoginTypeLDAP)
        return Refuse(*this, "You sign in through the directory: change your password there.");

    // The current password is checked on the record the session names; the other records of the
    // login (one per group assignment) receive the same password, so every sign-in path agrees.
    if (auto err = acl::v2::ChangePasswordFromOld(userID, p.NewPassword, p.OldPassword)) {
      // A wrong current password is recognised by the wording of the error, so this text must stay
      // in step with what ChangePasswordFromOld answers.
      if (err.Text().find("not matched") != std::string::npos)
        return Refuse(*this, "The current password is not correct.");
      return Refuse(*this, "The password could not be changed: " + err.Text());
    }
    // ChangePassword takes no old password: the call above has already checked it, and must come
    // first. The session's own record was written there and is skipped. The first failure ends the
    // loop.
    for (const auto& u : records) {
      if (u.ID == userID) continue;
      if (auto err = acl::v2::ChangePassword(u.ID, p.NewPassword))
        return Refuse(*this, "The password could not be changed everywhere: " + err.Text());
    }
    return Answer(*this, toolkit::Value("Your password was changed."));
  });
}

}  // namespace portal
