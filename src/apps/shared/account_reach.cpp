/*
 * Compares an account's sign-in parts as stored with those a save would leave, stopping at the
 * first difference, and words the refusal around that part's name; an empty name means there is
 * nothing to refuse.
 */
#include "apps/shared/account_reach.h"

namespace appshared {

std::string ChangedSignInPart(const AccountSignIn& stored, const AccountSignIn& saved, bool passwordGiven) {
  if (passwordGiven) return "Password";
  if (saved.LoginID != stored.LoginID) return "LoginID";
  if (saved.Email != stored.Email) return "Email";
  if (saved.Enable != stored.Enable) return "Enable";
  if (saved.LoginType != stored.LoginType) return "LoginType";
  return "";
}

std::string OtherApplicationsAccountMessage(const std::string& loginID, const std::string& part) {
  return "The account " + loginID + " holds roles of other applications: its " + part +
         " is changed through its own application or the portal. Nothing was saved.";
}

}  // namespace appshared
