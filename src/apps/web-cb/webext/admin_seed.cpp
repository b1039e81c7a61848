#include "apps/web-cb/webext/admin_seed.h"

#include <algorithm>

#include "acl/v2/acl.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"

namespace webcb::webext {

namespace {

struct SeedItem {
  const char* accessID;
  const char* title;
  const char* url;
  const char* parent;  // the access id of the item it nests under; "" at the top
};

// In the order of the menu; the dashboard first, the landing page of the seeded administrator. The
// configuration's entries open its page on the tab each names (the address after "#" picks the tab).
constexpr SeedItem kSeedItems[] = {
    {"DASHBOARD", "Dashboard", "/web-cb/dashboard/default", ""},
    {"SCORECARD", "Scorecard", "/web-cb/scorecardinitiative/default", "DASHBOARD"},
    {"INITIATIVE", "Initiatives", "/web-cb/initiative/default", "DASHBOARD"},
    {"SHAREDAGENDA", "Shared agenda", "/web-cb/sharedagenda/default", "DASHBOARD"},
    {"METRICCOUNTRYANALYSIS", "Metric country analysis", "/web-cb/countryanalysis/default", "DASHBOARD"},
    {"OVERVIEW", "Overview", "/web-cb/overview/default", ""},
    {"INITIATIVEMASTER", "Initiative Master", "/web-cb/initiativemaster/default", ""},
    {"COUNTRYANALYSIS", "Country analysis", "/web-cb/countryanalysis/default", ""},
    {"METRICUPLOAD", "Metric Upload", "/web-cb/metricupload/default", ""},
    {"STAGINGAREA", "Staging area", "/web-cb/stagingarea/default", ""},
    {"PXQSPONSOR", "PXQ Sponsor", "/web-cb/pxqsponsor/default", ""},
    {"INITIATIVEOWNER", "Initiative owner", "/web-cb/initiativeowner/default", ""},
    {"ADOPTIONMODULE", "Adoption Module", "/web-cb/adoptionmodule/default", ""},
    {"APPCONFIG", "Configuration", "/web-cb/acl/default", ""},
    {"CONFIGUSER", "User management", "/web-cb/acl/default#users", "APPCONFIG"},
    {"CONFIGROLE", "Role management", "/web-cb/acl/default#roles", "APPCONFIG"},
    {"APPLICATIONAUDITTRAIL", "Application audit trail", "/web-cb/acl/default#loginactivity", "APPCONFIG"},
    {"USERAUDITTRAIL", "User audit trail", "/web-cb/acl/default#audittrail", "APPCONFIG"},
    {"APPLICATIONUSAGEDETAILS", "Application usage details", "/web-cb/acl/default#usage", "APPCONFIG"},
    // Pages whose routes check the rights of other ids (the masters and the menu settings those of
    // "APPCONFIG", "SCORECARD" and "SHAREDAGENDA"; the loader those of "METRICUPLOAD"): these items are
    // their way in from the menu.
    {"MASTERS", "Masters", "/web-cb/m/default", "APPCONFIG"},
    {"MENUSETTING", "Menu settings", "/web-cb/menusetting/default", "APPCONFIG"},
    {"LOADMETRICS", "Metric file loader", "/web-cb/loadmetrics/default", "METRICUPLOAD"},
    // The system administration checks the administrator rule, not rights of this id; the item is its
    // way in from the menu.
    {"SYSADMIN", "System administration", "/web-cb/aclsysadmin/default", "APPCONFIG"},
};

constexpr int64_t kFullGrant = 15;
constexpr const char* kCounters[] = {"initiative", "businessmetric"};

// Whether the table holds a record matching the filters.
std::pair<bool, toolkit::Error> Holds(const dalven::ConnectionPtr& conn, const std::string& table,
                                      const dalven::Filters& where) {
  auto q = conn->NewQuery()->From(table);
  if (!where.empty()) q = q->Where(where);
  auto [cur, err] = q->Take(1)->Cursor();
  if (err) {
    q->Close();
    return {false, err};
  }
  std::vector<toolkit::M> rows;
  toolkit::Error ferr = cur->Fetch(&rows, 0, true);
  q->Close();
  return {!rows.empty(), ferr};
}

toolkit::Error Insert(const dalven::ConnectionPtr& conn, const std::string& table, const toolkit::M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  toolkit::Error err = q->Exec(toolkit::M{{"data", toolkit::Value(doc)}});
  q->Close();
  return err;
}

toolkit::M AllRights() {
  toolkit::M scope;
  for (const char* flag : {"create", "read", "update", "delete", "owned", "curtain", "upload"}) scope.Set(flag, true);
  return scope;
}

toolkit::Error SeedItems(const dalven::ConnectionPtr& aclConn) {
  int64_t index = 0;
  for (const SeedItem& item : kSeedItems) {
    ++index;
    auto [held, err] = Holds(aclConn, "acl_access", {dalven::Eq("_id", item.accessID)});
    if (err) return err;
    if (held) continue;
    acl::v2::Access a;
    a.ID = item.accessID;
    a.Title = item.title;
    a.Category = acl::v2::AccessCategoryMenu;
    a.ParentId = item.parent;
    a.Url = item.url;
    a.Index = index;
    a.Enable = true;
    a.Application = {"web-cb"};
    if (auto serr = acl::v2::Save(a)) return serr;
  }
  return {};
}

toolkit::Error SeedRightsRows(const dalven::ConnectionPtr& aclConn) {
  int64_t index = 0;
  for (const SeedItem& item : kSeedItems) {
    ++index;
    auto [held, err] = Holds(aclConn, "acl_accessibility",
                             {dalven::Eq("roleid", kAdministratorRoleID), dalven::Eq("accessid", item.accessID)});
    if (err) return err;
    if (held) continue;
    toolkit::M row{{"_id", toolkit::Value(toolkit::ObjectId::New())},
                   {"roleid", kAdministratorRoleID},
                   {"accessid", item.accessID},
                   {"title", item.title},
                   {"url", item.url},
                   {"parentid", item.parent},
                   {"index", index},  // the landing page is the first allowed row by this key
                   {"allowstatus", true},
                   {"global", AllRights()},
                   {"region", AllRights()},
                   {"country", AllRights()}};
    if (auto ierr = Insert(aclConn, "acl_accessibility", row)) return ierr;
  }
  return {};
}

}  // namespace

const std::vector<std::string>& SeededAccessIDs() {
  static const std::vector<std::string> ids = [] {
    std::vector<std::string> out;
    for (const SeedItem& item : kSeedItems) out.emplace_back(item.accessID);
    return out;
  }();
  return ids;
}

toolkit::Error SeedAdministratorRole(const dalven::ConnectionPtr& aclConn, const std::string& adminLogin,
                                     bool* created) {
  if (created) *created = false;
  if (!aclConn) return toolkit::Error("the access-control database is not connected");
  if (auto err = SeedItems(aclConn)) return err;
  auto [held, herr] = Holds(aclConn, "acl_groups", {dalven::Eq("_id", kAdministratorRoleID)});
  if (herr) return herr;
  if (held) return {};

  acl::v2::Group role;
  role.ID = kAdministratorRoleID;
  role.Title = kAdministratorRoleTitle;
  role.Enable = true;
  role.IsImportant = true;
  role.Applications = {"web-cb"};
  for (const SeedItem& item : kSeedItems) role.Grants.push_back(acl::AccessGrant{item.accessID, kFullGrant});
  // The rows first: a role is only stored with all of them, so a failure here is mended by the next start.
  if (auto err = SeedRightsRows(aclConn)) return err;
  if (auto err = acl::v2::Save(role)) return err;
  if (created) *created = true;

  auto [cur, ferr] = acl::v2::Find(acl::v2::User{}, dalven::Eq("loginid", adminLogin));
  if (ferr) return ferr;
  std::vector<acl::v2::User> users;
  toolkit::Error rerr = cur->Fetch(&users, 0, true);
  cur->Close();
  if (rerr) return rerr;
  for (auto& user : users) {
    if (std::find(user.Groups.begin(), user.Groups.end(), kAdministratorRoleID) != user.Groups.end()) continue;
    user.Groups.push_back(kAdministratorRoleID);
    // The access control's save keeps the stored password.
    if (auto err = acl::v2::Save(user)) return err;
  }
  return {};
}

toolkit::Error SeedCounters(const dalven::ConnectionPtr& appConn) {
  if (!appConn) return toolkit::Error("the application database is not connected");
  for (const char* name : kCounters) {
    auto [held, err] = Holds(appConn, "Sequence", {dalven::Eq("collname", name)});
    if (err) return err;
    if (held) continue;
    toolkit::M row{{"_id", toolkit::Value(toolkit::ObjectId::New())},
                   {"collname", name},
                   {"lastnumber", int64_t{0}},
                   {"locked", false}};
    if (auto ierr = Insert(appConn, "Sequence", row)) return ierr;
  }
  return {};
}

toolkit::Error SeedPortalEntry(const dalven::ConnectionPtr& aclConn) {
  if (!aclConn) return toolkit::Error("the access-control database is not connected");
  auto [held, err] = Holds(aclConn, "applications", {dalven::Eq("_id", kPortalEntryID)});
  if (err || held) return err;
  return Insert(aclConn, "applications",
                toolkit::M{{"_id", toolkit::Value(kPortalEntryID)},
                           {"Category", toolkit::Value("Commercial Banking")},
                           {"Name", toolkit::Value("web-cb")},
                           {"LandingURL", toolkit::Value("/acluser/default")},
                           {"LogoutURL", toolkit::Value("")},
                           {"Description", toolkit::Value("Commercial banking scorecards, initiatives and metrics")},
                           {"Type", toolkit::Value("")},
                           {"Host", toolkit::Value("")}});
}

void SeedFirstStart(const dalven::ConnectionPtr& aclConn, const dalven::ConnectionPtr& appConn,
                    void (*log)(const std::string&)) {
  if (auto err = SeedAdministratorRole(aclConn, "admin"))
    log("The administrator role " + std::string(kAdministratorRoleID) + " could not be seeded: " + err.Text());
  if (auto err = SeedCounters(appConn)) log("The counters could not be seeded: " + err.Text());
  if (auto err = SeedPortalEntry(aclConn)) log("The portal entry could not be seeded: " + err.Text());
}

}  // namespace webcb::webext
