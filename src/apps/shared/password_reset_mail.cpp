#include "apps/shared/password_reset_mail.h"

namespace appshared {

std::string PasswordResetLink(const std::string& baseURL, const std::string& userID, const std::string& tokenID) {
  return "<a href='" + baseURL + "/acluser/confirmreset?1=" + userID + "&2=" + tokenID + "'>Click</a>";
}

std::string PasswordResetMailBody(const std::string& baseURL, const std::string& userID, const std::string& tokenID) {
  // Three steps, each filling the one before into the next format.
  const std::string greeting = "Hi, <br/><br/> We received a request to reset your password, <br/><br/>";
  const std::string withLink = greeting + "Follow the link below to set a new password : <br/><br/> " +
                               PasswordResetLink(baseURL, userID, tokenID) + " <br/><br/>";
  return withLink + "If you don't want to change your password, you can ignore this email <br/><br/> Thanks,</body></html>";
}

std::optional<std::string> ResetMailBodyAfterLookup(const std::string& email, const std::string& baseURL,
                                                     const std::string& userID, const std::string& tokenID,
                                                     const toolkit::Error& lookup,
                                                     const std::function<void(const std::string&)>& log) {
  if (lookup) {
    log(lookup.Text().rfind("Found error", 0) == 0 ? "password reset: " + lookup.Text()
                                                   : "password reset of " + email + " sends no mail: " + lookup.Text());
    return std::nullopt;
  }
  return PasswordResetMailBody(baseURL, userID, tokenID);
}

}  // namespace appshared
