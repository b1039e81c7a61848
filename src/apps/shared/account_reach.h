// What a user save of one application may change on a shared account. Accounts ("acl_users") serve
// every application; an application manages an account (appshared::RoleScope::ManagesAccount) when every
// group of it is the application's own. On any other account a save changes only the application's own
// groups and the account's plain details: its password, its sign-in (login id, login type, e-mail, to
// which a password reset goes) and its state are its own application's, or the portal's, to change.
// Pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <string>

namespace appshared {

// The parts of an account that only a managing application changes.
struct AccountSignIn {
  std::string LoginID;
  std::string Email;
  int64_t LoginType = 0;
  bool Enable = false;
};

// The name of the first sign-in part a save would change ("Password" when one is given, then "LoginID",
// "Email", "Enable", "LoginType"); empty when it changes none.
std::string ChangedSignInPart(const AccountSignIn& stored, const AccountSignIn& saved, bool passwordGiven);

// The refusal of such a change on an account of another application.
std::string OtherApplicationsAccountMessage(const std::string& loginID, const std::string& part);

}  // namespace appshared
