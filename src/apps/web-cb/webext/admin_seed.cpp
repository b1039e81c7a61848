#include "apps/web-cb/webext/admin_seed.h"

#include <iterator>

#include "apps/shared/first_start_seed.h"
#include "toolkit/m.h"

namespace webcb::webext {

namespace {

// In the order of the menu; the dashboard first, the landing page of the seeded administrator. The
// configuration's entries open its page on the tab each names (the address after "#" picks the tab).
const std::vector<appshared::SeedItem>& SeedItems() {
  static const std::vector<appshared::SeedItem> items = {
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
  return items;
}

constexpr const char* kCounters[] = {"initiative", "businessmetric"};

toolkit::M AllRights() {
  toolkit::M scope;
  for (const char* flag : {"create", "read", "update", "delete", "owned", "curtain", "upload"}) scope.Set(flag, true);
  return scope;
}

}  // namespace

const std::vector<std::string>& SeededAccessIDs() {
  static const std::vector<std::string> ids = [] {
    std::vector<std::string> out;
    for (const appshared::SeedItem& item : SeedItems()) out.push_back(item.AccessID);
    return out;
  }();
  return ids;
}

toolkit::Error SeedAdministratorRole(const dalven::ConnectionPtr& aclConn, const std::string& adminLogin,
                                     bool* created) {
  if (created) *created = false;
  if (!aclConn) return toolkit::Error("the access-control database is not connected");
  appshared::SeedRole role;
  role.ID = kAdministratorRoleID;
  role.Title = kAdministratorRoleTitle;
  role.Application = "web-cb";
  role.Items = SeedItems();
  role.GrantIDs = SeededAccessIDs();
  role.Rows = SeedItems();
  role.Scope = AllRights();
  return appshared::SeedAdministratorRole(aclConn, role, adminLogin, created);
}

toolkit::Error SeedCounters(const dalven::ConnectionPtr& appConn) {
  return appshared::SeedCounters(appConn, {std::begin(kCounters), std::end(kCounters)});
}

toolkit::Error SeedPortalEntry(const dalven::ConnectionPtr& aclConn) {
  return appshared::SeedPortalEntry(aclConn, {kPortalEntryID, "Commercial Banking", "web-cb", "/acluser/default",
                                              "Commercial banking scorecards, initiatives and metrics"});
}

void SeedFirstStart(const dalven::ConnectionPtr& aclConn, const dalven::ConnectionPtr& appConn,
                    void (*log)(const std::string&)) {
  if (auto err = SeedAdministratorRole(aclConn, "admin"))
    log("The administrator role " + std::string(kAdministratorRoleID) + " could not be seeded: " + err.Text());
  if (auto err = SeedCounters(appConn)) log("The counters could not be seeded: " + err.Text());
  if (auto err = SeedPortalEntry(aclConn)) log("The portal entry could not be seeded: " + err.Text());
}

}  // namespace webcb::webext
