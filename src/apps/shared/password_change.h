// The change of a signed-in user's password from the old one, as the business applications' new-password
// routes make it: the old password is a login's guess, so the access control's login throttle counts the
// check per login id and client address, as a login attempt (a right old password settles it, a change
// that failed for any other reason than the old password is not counted).
//
// Safe from any thread; the throttle guards its own counts.
#pragma once

#include <functional>
#include <string>

#include "toolkit/error.h"

namespace appshared {

// The answer while the throttle makes the user wait.
inline constexpr const char* kPasswordTooSoon = "Too many wrong passwords: please wait a moment and try again";

// Runs `change` (the access control's change from the old password) once the throttle admits the attempt
// of `login` from `client`; its error, or kPasswordTooSoon without calling it.
toolkit::Error ChangeFromOldPassword(const std::string& login, const std::string& client,
                                     const std::function<toolkit::Error()>& change);

}  // namespace appshared
