// What the dashboard and overview suites share: the duv-ev loopback fixture, page keys of hosted
// applications, menu entries and roles in the access-control database, rights rows, application records
// and reads of both databases.
#pragma once

#include <string>
#include <vector>

#include "duvev_controllers/fixture.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace duvev_dashboard_test {

class DashboardTest : public duvev_controllers_test::ServerTest {
 protected:
  // The page key of the application's page (what page links carry after "key=").
  static std::string KeyOf(const std::string& appID, const std::string& path);
  // The key escaped for a query.
  static std::string QueryKey(const std::string& appID, const std::string& path);
  // A menu entry of "acl_access" (category 2, enabled) of the hosted application its id names
  // ("SS_APP_<application id>_..."): a menu shows its own application's entries only.
  static void AddEntry(const std::string& id, const std::string& title, const std::string& url, int index);
  // A role of the application in "acl_groups" granting the entries; "applications" names the application.
  static void AddRole(const std::string& roleID, const std::string& appID, const std::vector<std::string>& entries,
                      bool admin = false);
  // A rights row of "acl_accessibility" for the role and access id.
  static void AddRights(const std::string& roleID, const std::string& accessID, bool landing, bool read = true);
  // The "ss_application" record of the application.
  static void AddApplication(const std::string& appID, const std::string& name);
  static std::vector<toolkit::M> AclRowsWhere(const std::string& table, const std::string& key, const std::string& value);
  static void RemoveAclWhere(const std::string& table, const std::string& key, const std::string& value);
};

}  // namespace duvev_dashboard_test
