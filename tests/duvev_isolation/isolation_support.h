// The world of the isolation suite: two hosted applications A and B on the whole site, each seeded with
// texts that carry its marker ("IsoMarkA", "IsoMarkB") in the records a reader could reach (the
// application record, its page list, its roles and users, its regions and initiatives), and five
// identities that sign in through the portal's login as a browser does: none, a read-only user of A,
// a user of B, the administrator of A and a duv-ev administrator.
#pragma once

#include <string>
#include <vector>

#include "toolkit/m.h"
#include "toolkit/value.h"

namespace duvev_isolation_test {

inline const std::string kAppA = "6f08000000000000000000aa";
inline const std::string kAppB = "6f08000000000000000000bb";
inline const std::string kMarkA = "IsoMarkA";
inline const std::string kMarkB = "IsoMarkB";

struct Answer {
  int status = 0;
  std::string location;
  std::string body;
  toolkit::Value json;  // the body read as JSON (absent when it is none)
};

// A browser: the framework session cookie once the server issued one.
struct Browser {
  std::string cookie;
  std::string token;      // the cookie's value
  std::string sessionID;  // the access-control session the sign-in made
  toolkit::Value groups;  // and the roles it put into the framework session
};

struct Identity {
  std::string name;   // "none", "reader of A", ...
  std::string login;  // empty for none
  bool rolesOfA = false, rolesOfB = false, duvevAdministrator = false;
};

// The five identities, in the order the sweep runs them (the duv-ev administrator last).
const std::vector<Identity>& Identities();
const std::string& PasswordOf(const std::string& login);

// Starts the site and seeds the two applications and the identities (once).
void SeedWorld();
// Puts every marker record back as seeded (a sweep's deletes may have removed some).
void ReseedMarkers();

// Signs in through the portal's login form; an empty login gives a browser without a session.
Browser SignIn(const std::string& login);
// The same with the password given (a login the suite's own tests seeded).
Browser SignIn(const std::string& login, const std::string& password);
// Puts the access-control session back into the browser's framework session when a refused guard took
// it out, as signing in again would.
void KeepSignedIn(const Browser& b);

Answer Send(Browser& b, const std::string& method, const std::string& target, const std::string& body = "",
            const std::string& contentType = "application/json");
// A page key of the application for the page path.
std::string PageKey(const std::string& appID, const std::string& path = "overview");
std::string Json(const toolkit::M& m);

// The documents of a collection of duv-ev's database or of the access-control database.
std::vector<toolkit::M> AppRows(const std::string& table);
std::vector<toolkit::M> AclRows(const std::string& table);
// A text of everything that makes up duv-ev's own administration: hosted applications, module
// registry, configuration, geography, the access control's application records, duv-ev's roles, their
// rights and menus and the users holding them. Two equal texts: nothing of it changed.
std::string AdministrationState();

}  // namespace duvev_isolation_test
