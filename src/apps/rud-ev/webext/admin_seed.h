// rud-ev's first-start seeding, run by its registration: what a fresh store needs so that the
// administrator the portal seeds ("admin") signs in to rud-ev and reaches its pages by clicking, through
// the steps the business applications share (apps/shared/first_start_seed.h).
//
// - The menu items of the retail pages ("acl_access", application "rud-ev", ids beginning with "RB",
//   with their addresses) and "LOGOUT"; an item already stored is left as it is.
// - The role "RB_ADMIN" ("acl_groups", part of the administration, granted 15 on those items and
//   "LOGOUT") with one allowed rights row ("acl_accessibility", every flag but "masked" in the three
//   scopes) per access id the retail pages and gates read (SeededAccessIDs); a stored role is left as it
//   is with its rows, and only the start that creates it hands it to the portal's administrator.
// - The counters "initiative" and "businessmetric" ("Sequence" of the application's database).
// - The portal entry "rud-ev" ("applications", internal, landing "/dashboard/landing": the portal links
//   /rud-ev/dashboard/landing).
// - The extract import's lock record "Upload Clarity" of "Flag" (lowered), and, in an empty "Region", a
//   small country master: a few countries under two major regions and "GLOBAL".
//
// - The seeded menu entries of an older store mended to the pages' addresses (MendSeededAddresses).
//
// Runs once, on the initialising thread, before any request. Each function returns the first failure.
#pragma once

#include <string>
#include <vector>

#include "dalven/connection.h"
#include "toolkit/error.h"

namespace rudev::webext {

inline constexpr const char* kAdministratorRoleID = "RB_ADMIN";
inline constexpr const char* kAdministratorRoleTitle = "rud-ev Administrator";
inline constexpr const char* kPortalEntryID = "rud-ev";

// The access ids of the seeded rights rows. A later page that reads an access id of its own adds it here.
const std::vector<std::string>& SeededAccessIDs();
// The seeded menu items' ids and addresses, in the order of the menu ("LOGOUT" last).
struct SeededItem {
  std::string AccessID;
  std::string Title;
  std::string Url;
};
std::vector<SeededItem> SeededMenuItems();

toolkit::Error SeedAdministratorRole(const dalven::ConnectionPtr& aclConn, const std::string& adminLogin = "admin",
                                     bool* created = nullptr);
toolkit::Error SeedCounters(const dalven::ConnectionPtr& appConn);
toolkit::Error SeedPortalEntry(const dalven::ConnectionPtr& aclConn);
// The lock record of the extract import and the small country master.
toolkit::Error SeedReferenceData(const dalven::ConnectionPtr& appConn);

// Stores seeded before the dashboard took the scorecard, the execution tracker and the initiatives as
// its tabs keep the old addresses of those seeded entries (no route answers them): each seeded menu item
// ("acl_access") of those ids whose address is still exactly the one seeded then, and the seeded
// administrator role's rights row ("acl_accessibility", role "RB_ADMIN") of those ids with that address,
// gets its address of today. An entry or row with any other address (one a person changed), and every
// other item, role and row, stay as they are; a second call changes nothing. `mended` (optional) counts
// the documents changed.
toolkit::Error MendSeededAddresses(const dalven::ConnectionPtr& aclConn, int* mended = nullptr);

// All of the above in that order, each failure logged through `log` and not stopping the others.
void SeedFirstStart(const dalven::ConnectionPtr& aclConn, const dalven::ConnectionPtr& appConn,
                    void (*log)(const std::string&));

}  // namespace rudev::webext
