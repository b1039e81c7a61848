/*
 * Fills the access-control and application databases with what rud-ev needs at its first start,
 * and moves menu addresses seeded earlier to their present ones. The item list in RowItems is the
 * one source for the administrator role's items, grants and rights rows, for the id and menu lists
 * given to callers, and for the new addresses used in mending. SeedFirstStart runs the steps in
 * turn and logs a failing one without stopping the rest. The role, the portal entry and the
 * mending use the access-control connection; the counters and the reference data use the
 * application's.
 */
#include "apps/rud-ev/webext/admin_seed.h"

#include <string>
#include <utility>

#include "apps/shared/first_start_seed.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"

namespace rudev::webext {

namespace {

using appshared::SeedItem;

// The rights rows' items, in the order of the menu; the dashboard's first.
const std::vector<SeedItem>& RowItems() {
  // The last value of an item is empty or the id of an entry further up the list, which it sits
  // under. An id used here is also the key by which MendSeededAddresses finds the present address,
  // so the two lists must spell it alike.
  static const std::vector<SeedItem> items = {
      {"RBSCORECARD", "Scorecard", "/rud-ev/dashboard/default", ""},
      // The scorecard, the execution tracker and the initiatives are tabs of the dashboard, each at its
      // own address there.
      {"RBSCORECARDTAB", "Scorecard tab", "/rud-ev/dashboard/default#scorecard", "RBSCORECARD"},
      {"RBEXECUTIONTRACKER", "Execution tracker", "/rud-ev/dashboard/default#tracker", "RBSCORECARD"},
      {"RBINITIATIVE", "Initiatives", "/rud-ev/dashboard/default#initiatives", ""},
      {"RBINITIATIVE_ITO", "ITO initiatives", "/rud-ev/dashboard/default#initiatives", "RBINITIATIVE"},
      {"RBINITIATIVE_NONITO", "Non-ITO initiatives", "/rud-ev/dashboard/default#initiatives", "RBINITIATIVE"},
      {"RBMETRICUPLOAD", "Metric upload", "/rud-ev/metricupload/default", ""},
      {"RBMETRICVALIDATION", "Metric validation", "/rud-ev/stagingarea/default", ""},
      {"RBMETRICANALYSIS", "Metric analysis", "/rud-ev/metricanalysis/default", ""},
      {"RBCOUNTRYSNAPSHOT", "Country snapshot", "/rud-ev/countrysnapshot/default", ""},
      {"RBGLOBALCAPABILITYROLOUT", "Global capability rollout", "/rud-ev/globalcapabilityrolout/default", ""},
      {"RBMAP", "Rollout map", "/rud-ev/map/default", ""},
      // The configuration's entries open its page on the tab each names (the address after "#" picks the
      // tab); the two pairs whose rights open one tab share its address, and the menu lists the first.
      {"RBCONF", "Configuration", "/rud-ev/acl/default#menus", ""},
      {"RBCONFIGUSER", "User configuration", "/rud-ev/acl/default#users", "RBCONF"},
      {"RBCONFIGROLE", "Role configuration", "/rud-ev/acl/default#roles", "RBCONF"},
      {"RBUSERMANAGEMENT", "User management", "/rud-ev/acl/default#users", "RBCONF"},
      {"RBUSERMANAGEMENT2", "User management (roles)", "/rud-ev/acl/default#roles", "RBCONF"},
      {"RBAPPLICATIONAUDITTRAIL", "Application audit trail", "/rud-ev/acl/default#loginactivity", "RBCONF"},
      {"RBUSERAUDITTRAIL", "User audit trail", "/rud-ev/acl/default#audittrail", "RBCONF"},
      {"RBPORTFOLIOFILTER", "Portfolio filter", "/rud-ev/businessconfig/default", "RBCONF"},
      // Pages whose routes check the rights of other ids (the initiative master, the masters and the menu
      // settings those of "RBCONF"; the system administration the administrator rule): these items are
      // their way in from the menu.
      {"RBINITIATIVEMASTER", "Initiative master", "/rud-ev/initiativemaster/default", "RBCONF"},
      {"RBMASTERS", "Masters", "/rud-ev/m/default", "RBCONF"},
      {"RBMENUSETTING", "Menu settings", "/rud-ev/menusetting/default", "RBCONF"},
      {"RBSYSADMIN", "System administration", "/rud-ev/aclsysadmin/default", "RBCONF"},
  };
  return items;
}

// Kept out of RowItems because it gets no rights row: it is added only to the role's items and
// grants and to the end of the menu list.
const SeedItem kLogout{"LOGOUT", "Logout", "/rud-ev/acluser/logout", ""};

constexpr const char* kCounters[] = {"initiative", "businessmetric"};

// Every flag but "masked" and "owned": in rud-ev "owned" narrows what a role sees to the initiatives its
// person manages or is accountable for (the initiative master, the global capability rollout), which
// would leave the administrator of a fresh install with empty lists.
toolkit::M AllRights() {
  toolkit::M scope;
  for (const char* flag : {"create", "read", "update", "delete", "curtain", "upload"}) scope.Set(flag, true);
  // Written as an explicit false, so the scope holds eight flags: six true and these two false.
  scope.Set("owned", false);
  scope.Set("masked", false);
  return scope;
}

// The seeded entries whose addresses changed: the address they were seeded with before the dashboard
// and the configuration page took them as tabs, and the one seeded since.
struct MovedEntry {
  // Must equal the id of an item in RowItems; an entry without a match is skipped in mending.
  const char* accessID;
  // Compared whole with the stored address, including any part after "#".
  const char* oldUrl;
};
// An address changed in RowItems reaches databases that are already seeded only if its former
// value is listed here. Several entries share one former address, such as "/rud-ev/acl/default",
// so the id is needed to tell which tab each one moves to.
constexpr MovedEntry kMovedEntries[] = {
    {"RBSCORECARDTAB", "/rud-ev/scorecard/default"},
    {"RBEXECUTIONTRACKER", "/rud-ev/dashboard/default"},
    {"RBINITIATIVE", "/rud-ev/initiative/default"},
    {"RBINITIATIVE_ITO", "/rud-ev/initiative/default"},
    {"RBINITIATIVE_NONITO", "/rud-ev/initiative/default"},
    {"RBCONF", "/rud-ev/acl/default"},
    {"RBCONFIGUSER", "/rud-ev/acl/default"},
    {"RBCONFIGROLE", "/rud-ev/acl/default"},
    {"RBUSERMANAGEMENT", "/rud-ev/acl/default"},
    {"RBUSERMANAGEMENT2", "/rud-ev/acl/default"},
    {"RBAPPLICATIONAUDITTRAIL", "/rud-ev/acl/default"},
    {"RBUSERAUDITTRAIL", "/rud-ev/acl/default"},
};

// Sets "url" on the documents of the table the filters select; the number changed.
std::pair<int64_t, toolkit::Error> SetSeededUrl(const dalven::ConnectionPtr& conn, const std::string& table,
                                               const dalven::Filters& where, const std::string& url) {
  auto q = conn->NewQuery()->From(table)->Where(where)->Update();
  // The fields to change travel under "data"; only "url" is given. The query is closed afterwards
  // whether or not the update succeeded, and the count and error are returned together.
  auto [n, err] = q->ExecOut(toolkit::M{{"data", toolkit::Value(toolkit::M{{"url", url}})}});
  q->Close();
  return {n, err};
}

struct Country {
  const char* major;
  const char* region;
  const char* country;
  const char* code;
  double latitude, longitude;
};

// The order matters: SeedReferenceData numbers the rows from it, so Singapore gets Idx 1 and
// GLOBAL gets 6. The GLOBAL row stands for no single country, and its position is 0, 0.
constexpr Country kCountries[] = {
    {"ASIA", "ASEAN", "Singapore", "SG", 1.35, 103.82},
    {"ASIA", "ASEAN", "Malaysia", "MY", 4.21, 101.98},
    {"ASIA", "GREATER CHINA", "Hong Kong", "HK", 22.32, 114.17},
    {"AME", "AFRICA", "Kenya", "KE", -0.02, 37.91},
    {"AME", "MIDDLE EAST", "United Arab Emirates", "AE", 23.42, 53.85},
    {"GLOBAL", "GLOBAL", "GLOBAL", "GLOBAL", 0, 0},
};

}  // namespace

// The ids of the rights rows only, so "LOGOUT" is not among them. The list is built on the first
// call and the reference stays valid for the rest of the program.
const std::vector<std::string>& SeededAccessIDs() {
  static const std::vector<std::string> ids = [] {
    std::vector<std::string> out;
    for (const SeedItem& item : RowItems()) out.push_back(item.AccessID);
    return out;
  }();
  return ids;
}

// Builds a new list on each call, in menu order with the logout entry last.
std::vector<SeededItem> SeededMenuItems() {
  std::vector<SeededItem> out;
  for (const SeedItem& item : RowItems()) out.push_back({item.AccessID, item.Title, item.Url});
  out.push_back({kLogout.AccessID, kLogout.Title, kLogout.Url});
  return out;
}

toolkit::Error SeedAdministratorRole(const dalven::ConnectionPtr& aclConn, const std::string& adminLogin,
                                     bool* created) {
  // Cleared before the connection check, so a caller reads false rather than an old value when the
  // call fails early. The pointer may be null.
  if (created) *created = false;
  if (!aclConn) return toolkit::Error("the access-control database is not connected");
  appshared::SeedRole role;
  role.ID = kAdministratorRoleID;
  role.Title = kAdministratorRoleTitle;
  role.Application = "rud-ev";
  role.IsPartOfAdmin = true;
  role.Items = RowItems();
  role.Items.push_back(kLogout);
  // Runs after the logout entry is added, so the grants cover it too: with 24 rows in RowItems the
  // role has 25 items and 25 grants, but still 24 rights rows.
  for (const SeedItem& item : role.Items) role.GrantIDs.push_back(item.AccessID);
  role.Rows = RowItems();
  role.Scope = AllRights();
  return appshared::SeedAdministratorRole(aclConn, role, adminLogin, created);
}

toolkit::Error SeedCounters(const dalven::ConnectionPtr& appConn) {
  return appshared::SeedCounters(appConn, {std::begin(kCounters), std::end(kCounters)});
}

toolkit::Error SeedPortalEntry(const dalven::ConnectionPtr& aclConn) {
  return appshared::SeedPortalEntry(aclConn, {kPortalEntryID, "Retail Banking", "rud-ev", "/dashboard/landing",
                                              "Retail banking scorecards, initiatives, metrics and rollout",
                                              "internal"});
}

// Adds the "Upload Clarity" flag, switched off, and the starting countries, each only when not
// already held. The two checks are separate, so a database that has the flag can still receive its
// countries.
toolkit::Error SeedReferenceData(const dalven::ConnectionPtr& appConn) {
  if (!appConn) return toolkit::Error("the application database is not connected");
  auto [flagHeld, ferr] = appshared::SeedTableHolds(appConn, "Flag", {dalven::Eq("name", "Upload Clarity")});
  if (ferr) return ferr;
  if (!flagHeld)
    if (auto err = appshared::SeedInsert(appConn, "Flag",
                                         toolkit::M{{"_id", toolkit::Value(toolkit::ObjectId::New())},
                                                    {"name", "Upload Clarity"},
                                                    {"status", false}}))
      return err;
  auto [regionsHeld, rerr] = appshared::SeedTableHolds(appConn, "Region", {});
  // Any row at all in the collection, whatever its content, leaves the country master untouched.
  // When rows are held, the returned error is empty, which means success.
  if (rerr || regionsHeld) return rerr;
  int64_t idx = 0;
  for (const Country& c : kCountries) {
    // The keys must match those RegionModel reads, which are its field names as written, capitals
    // and underscore included.
    toolkit::M doc{{"_id", toolkit::Value(toolkit::ObjectId::New())},
                   {"Major_Region", c.major},
                   {"Region", c.region},
                   {"Country", c.country},
                   {"CountryCode", c.code},
                   {"Latitude", c.latitude},
                   {"Longitude", c.longitude},
                   {"IsTop", false},
                   {"Idx", ++idx},
                   {"Alias", ""}};
    if (auto err = appshared::SeedInsert(appConn, "Region", doc)) return err;
  }
  return {};
}

// Moves an entry only while it still holds its former address, so one changed by hand is kept and
// a second run finds nothing to do. For "RBCONFIGUSER", "/rud-ev/acl/default" becomes
// "/rud-ev/acl/default#users".
toolkit::Error MendSeededAddresses(const dalven::ConnectionPtr& aclConn, int* mended) {
  if (mended) *mended = 0;
  if (!aclConn) return toolkit::Error("the access-control database is not connected");
  for (const MovedEntry& moved : kMovedEntries) {
    std::string url;
    for (const SeedItem& item : RowItems())
      if (item.AccessID == moved.accessID) url = item.Url;
    // Skips an id that RowItems lacks, which would otherwise blank the stored address, and an
    // entry whose address is the same as before.
    if (url.empty() || url == moved.oldUrl) continue;
    auto [items, ierr] = SetSeededUrl(aclConn, "acl_access",
                                      {dalven::Eq("_id", moved.accessID), dalven::Eq("url", moved.oldUrl)}, url);
    if (ierr) return ierr;
    // The rights rows carry their own copy of the address. Only those of the administrator role
    // are changed; rows of other roles keep theirs.
    auto [rows, rerr] = SetSeededUrl(aclConn, "acl_accessibility",
                                     {dalven::Eq("roleid", kAdministratorRoleID), dalven::Eq("accessid", moved.accessID),
                                      dalven::Eq("url", moved.oldUrl)},
                                     url);
    if (rerr) return rerr;
    // Counts documents, not entries: one menu entry and its rights row add 2. After an error the
    // total covers only the entries finished before it.
    if (mended) *mended += static_cast<int>(items + rows);
  }
  return {};
}

// The log function is called without a null check, so one must be given. A missing access-control
// connection does not keep the counters and reference data from being seeded.
void SeedFirstStart(const dalven::ConnectionPtr& aclConn, const dalven::ConnectionPtr& appConn,
                    void (*log)(const std::string&)) {
  if (auto err = SeedAdministratorRole(aclConn, "admin"))
    log("The administrator role " + std::string(kAdministratorRoleID) + " could not be seeded: " + err.Text());
  if (auto err = SeedCounters(appConn)) log("The counters could not be seeded: " + err.Text());
  if (auto err = SeedPortalEntry(aclConn)) log("The portal entry could not be seeded: " + err.Text());
  if (auto err = SeedReferenceData(appConn)) log("The reference data could not be seeded: " + err.Text());
  int mended = 0;
  if (auto err = MendSeededAddresses(aclConn, &mended))
    log("The seeded menu entries' addresses could not be mended: " + err.Text());
  else if (mended > 0)
    log("Mended the addresses of " + std::to_string(mended) + " seeded menu entries and rights rows of rud-ev.");
}

}  // namespace rudev::webext
