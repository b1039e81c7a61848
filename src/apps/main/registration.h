// The portal's registration: reads apps/main/conf/app.conf below the working directory, opens the
// portal's database, gives the access control its database and session lifetimes, fills the one
// BaseController of the six controllers, creates the administrator account on an empty store, offers
// the entry its services (configuration, session and administrator checks, the maintenance actions)
// and enters the App "main" into the framework's application table. Runs once, on the start-up
// thread, before any request.
#pragma once

#include <memory>
#include <string>

#include "apps/main/controllers/base_controller.h"
#include "toolkit/error.h"
#include "wefta/app.h"

namespace portal {

// The login id and group id of the administrator account made on an empty store.
inline constexpr const char* kAdministratorLogin = "admin";
inline constexpr const char* kAdministratorGroup = "admin";
// The file, in the store's data folder, that receives the administrator's first password (owner-only).
inline constexpr const char* kAdministratorPasswordFile = "main-admin-password.txt";

struct Registered {
  std::shared_ptr<wefta::App> App;
  BaseController Base;
};

// Builds the BaseController from the configuration (LDAP settings, hand-over key, landing page; an
// encrypted bind password decoded with the string cipher, kept as configured when it cannot be
// decoded).
void FillSettings(BaseController& base, const toolkit::M& config);

// The registration; the error says what failed (the process should not go on serving then).
std::pair<Registered, toolkit::Error> RegisterPortal();

// Creates the administrator group and account when "acl_users" is empty; its random password is
// written to `passwordFile` (mode 0600) only, standard output names the login and that file. Nothing
// on a store that holds users.
toolkit::Error SeedAdministrator(const std::string& passwordFile);

// RegisterPortal for the program entry: a failure is printed and ends the process with status 1.
void Register();

}  // namespace portal
