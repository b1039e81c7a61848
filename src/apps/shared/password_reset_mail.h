// The self-service password-reset mail of the business applications: its subject and its HTML body,
// whose link leads to the application's confirmation page with the user id under "1" and the token id
// under "2". The base address is the application's configured one (the address under which its pages
// are reached, without a trailing "/"), never one a request names: anyone may ask for a reset, and a
// base of the caller's choosing would mail a valid token to a host of the caller's choosing.
// Pure functions; safe from any thread.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "toolkit/error.h"

namespace appshared {

inline constexpr const char* kPasswordResetSubject = "[no-reply] Self password reset";

// "<a href='<base>/acluser/confirmreset?1=<userID>&2=<tokenID>'>Click</a>", each value as it is.
std::string PasswordResetLink(const std::string& baseURL, const std::string& userID, const std::string& tokenID);

// The greeting, the link of PasswordResetLink and the closing lines, as the mail's HTML body.
std::string PasswordResetMailBody(const std::string& baseURL, const std::string& userID, const std::string& tokenID);

// The body of the reset mail behind a request, from the access control's look-up of the address (the
// account's user and token ids, or its refusal): none after a refusal, whose reason goes to `log`
// ("password reset: ..." for a store that cannot be read, "password reset of <email> sends no mail: ..."
// for any other), so that the request's answer never depends on it.
std::optional<std::string> ResetMailBodyAfterLookup(const std::string& email, const std::string& baseURL,
                                                     const std::string& userID, const std::string& tokenID,
                                                     const toolkit::Error& lookup,
                                                     const std::function<void(const std::string&)>& log);

}  // namespace appshared
