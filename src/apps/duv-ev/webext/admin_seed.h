// The administrator role of duv-ev as a whole, seeded at start-up: the role "SS_ADMIN" (title
// "duv-ev Administrator", enabled, IsPartOfAdmin, protected as important, application "duv-ev") in the
// access control's "acl_groups". When this start creates the role, every user record of the portal's
// administrator login receives it as an extra group, so that the administrator the portal seeds on a
// fresh store reaches duv-ev's administration without hand edits. A role already stored is left as it
// is, and so are the users: an administrator an operator took the role from does not get it back.
//
// Works through the access control of version v2.0 (its database must be set). Runs once, on the
// initialising thread, before any request.
#pragma once

#include <string>

#include "dalven/connection.h"
#include "toolkit/error.h"

namespace duvev::webext {

inline constexpr const char* kAdministratorRoleID = "SS_ADMIN";
inline constexpr const char* kAdministratorRoleTitle = "duv-ev Administrator";

// Seeds the role and hands it to the user records of `adminLogin`; the first failure is returned (a
// role saved before a failed user save stays, and the users are not handed the role on a later start).
// `created` (optional) tells whether this call stored the role.
toolkit::Error SeedAdministratorRole(const std::string& adminLogin = "admin", bool* created = nullptr);

// What the start that created the role seeds beside it, so that the administrator reaches every page by
// clicking: the portal entry "duv-ev" (a portal application like the hosted ones, landing
// "/dashboard/default", in the access control's "applications"; the dashboard's default view links the
// administration pages; beside a hosted application the portal lists both) unless one is stored, and, in an empty module registry ("ss_modules" of `appConn`), one "core" module per page the
// views ship under modules/ (overview, initiative master, scorecard, metric validation, metric upload,
// adoption module, sponsors, data
// master), which the application editor offers for every new hosted application, and under them one
// "tabular_dependency" module per access item those pages' rights checks read beyond the pages' own
// ("INITIATIVE" under the initiative master, "SCORECARD", "SHAREDAGENDA" and "COUNTRYANALYSIS" under the
// scorecard, the dashboards' items under the overview, "CONFIGURATION" and the access page's items under
// the data master), which come with their page.
inline constexpr const char* kPortalEntryID = "duv-ev";
toolkit::Error SeedPortalEntry(const dalven::ConnectionPtr& aclConn);
toolkit::Error SeedModuleCatalogue(const dalven::ConnectionPtr& appConn);

}  // namespace duvev::webext
