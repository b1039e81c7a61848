// The first-start seeding steps the business applications share: what a fresh store needs so that the
// administrator the portal seeds ("admin") signs in to an application and reaches its pages by clicking.
// Each application passes its own lists (its name, role, menu items, access ids, counters, portal
// entry); every step leaves what is already stored as it is, so a second start changes nothing.
//
// - SeedMenuItems: the menu items ("acl_access", category menu, the application's name as their only
//   application) unless stored.
// - SeedAdministratorRole: the items, then the role ("acl_groups") with the grants given and one allowed
//   rights row ("acl_accessibility") per access id given, every flag of the scope given in the three
//   scopes; a role already stored is left as it is with its rows, and only the start that creates it
//   hands the role to the user records of the administrator's login (an administrator an operator took
//   the role from does not get it back).
// - SeedCounters: the counters of "Sequence" in the application's database unless stored.
// - SeedPortalEntry: the application's entry in the portal's "applications" unless one is stored.
//
// Works through the access control of version v2.0 for roles, items and users (its database must be
// set). Runs once, on the initialising thread, before any request. Each function returns the first
// failure.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dalven/connection.h"
#include "dalven/filter.h"
#include "toolkit/error.h"
#include "toolkit/m.h"

namespace appshared {

// One menu item and, with an access id of the role's rights rows, the row's title, url and parent.
struct SeedItem {
  std::string AccessID;
  std::string Title;
  std::string Url;
  std::string Parent;  // the access id of the item it nests under; "" at the top
};

struct SeedRole {
  std::string ID;
  std::string Title;
  std::string Application;       // the role's one application, and the items'
  bool IsPartOfAdmin = false;
  std::vector<SeedItem> Items;   // the menu items, in the order of the menu (their index from 1)
  std::vector<std::string> GrantIDs;  // granted the full grant (15), in this order
  std::vector<SeedItem> Rows;    // one allowed rights row each, in this order (their index from 1)
  toolkit::M Scope;              // the flags of every scope of the rows
};

struct SeedEntry {
  std::string ID;
  std::string Category;
  std::string Name;
  std::string LandingURL;  // below the application's name
  std::string Description;
  std::string Type = {};  // "" or "internal": a page of this server, linked as /<id>/<landing>
};

inline constexpr int64_t kSeedFullGrant = 15;

// Whether the table holds a record matching the filters (none: any record).
std::pair<bool, toolkit::Error> SeedTableHolds(const dalven::ConnectionPtr& conn, const std::string& table,
                                               const dalven::Filters& where);
toolkit::Error SeedInsert(const dalven::ConnectionPtr& conn, const std::string& table, const toolkit::M& doc);

toolkit::Error SeedMenuItems(const dalven::ConnectionPtr& aclConn, const std::string& application,
                             const std::vector<SeedItem>& items);
// The items, the role, its rows and grants; `created` (optional) tells whether this call stored the role.
toolkit::Error SeedAdministratorRole(const dalven::ConnectionPtr& aclConn, const SeedRole& role,
                                     const std::string& adminLogin, bool* created);
toolkit::Error SeedCounters(const dalven::ConnectionPtr& appConn, const std::vector<std::string>& names);
toolkit::Error SeedPortalEntry(const dalven::ConnectionPtr& aclConn, const SeedEntry& entry);

}  // namespace appshared
