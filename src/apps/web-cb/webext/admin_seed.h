// web-cb's first-start seeding, run by its registration: what a fresh store needs so that the
// administrator the portal seeds signs in to web-cb and reaches every page by clicking.
//
// - The menu items of web-cb's pages ("acl_access", category 2, application "web-cb", with their
//   addresses), one per access id the pages and gates read (kSeededAccessIDs); an item already stored is
//   left as it is.
// - The role "CB_ADMIN" ("acl_groups", granted 15 on those items) with one allowed rights row
//   ("acl_accessibility", every right of every scope) per access id, the dashboard's first so that the
//   login lands there. A role already stored is left as it is, and so are its rows; only the start that
//   creates the role hands it to the user records of the portal's administrator login (an administrator
//   an operator took the role from does not get it back).
// - The counters "initiative" and "businessmetric" ("Sequence" of the application's database) unless
//   stored.
// - The portal entry "web-cb" ("applications"), so that the portal lists web-cb, unless one is stored.
//
// Works through the access control of version v2.0 (its database must be set). Runs once, on the
// initialising thread, before any request. Each function returns the first failure.
#pragma once

#include <string>
#include <vector>

#include "dalven/connection.h"
#include "toolkit/error.h"

namespace webcb::webext {

inline constexpr const char* kAdministratorRoleID = "CB_ADMIN";
inline constexpr const char* kAdministratorRoleTitle = "web-cb Administrator";
inline constexpr const char* kPortalEntryID = "web-cb";

// The access ids the seeded items and rights rows cover, the dashboard's first. Later pages that read
// an access id of their own add it here.
const std::vector<std::string>& SeededAccessIDs();

// The menu items; then the role with its grants and rights rows and, when this call created the role,
// the role added to the groups of `adminLogin`'s user records. `created` (optional) tells whether this
// call stored the role.
toolkit::Error SeedAdministratorRole(const dalven::ConnectionPtr& aclConn, const std::string& adminLogin = "admin",
                                     bool* created = nullptr);
// The counters of the application's database.
toolkit::Error SeedCounters(const dalven::ConnectionPtr& appConn);
// The portal's entry for web-cb.
toolkit::Error SeedPortalEntry(const dalven::ConnectionPtr& aclConn);

// All of the above in that order, each failure logged through `log` and not stopping the others.
void SeedFirstStart(const dalven::ConnectionPtr& aclConn, const dalven::ConnectionPtr& appConn,
                    void (*log)(const std::string&));

}  // namespace webcb::webext
