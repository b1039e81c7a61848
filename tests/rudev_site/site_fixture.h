// The whole site for rud-ev's page tests: the portal `main` and `rud-ev` registered as the server
// registers them, over one embedded store in a temporary folder, served by one loopback server of its own
// port with the root route. The working folder is a temporary "webapp" folder whose configuration files
// point at that store; the views are the repository's own (linked, never written), the assets a copy.
// Users sign in through the portal's login page with their password, as in production.
//
// Controllers that a test serves beside rud-ev's are given to AddSiteController before the site starts
// (a namespace-scope initializer does). Page tests drive headless Chromium with a driver page
// (tests/browser_driver). One site per test process; it is removed when the process ends.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "apps/rud-ev/controllers/base/base_controller.h"
#include "dalven/connection.h"

namespace wefta {
class Controller;
}

namespace rudev_site {

struct Site {
  std::string base;           // "http://127.0.0.1:<port>"
  int port = 0;
  std::string root;           // the temporary folder
  std::string workdir;        // root + "/webapp", the process's working folder while the site runs
  dalven::ConnectionPtr app;  // rud-ev's application database
  dalven::ConnectionPtr acl;  // the access-control database (shared with the portal)
  std::shared_ptr<rudev::controllers::BaseController> rudev;
};

using SiteController =
    std::function<std::shared_ptr<wefta::Controller>(const std::shared_ptr<rudev::controllers::BaseController>&)>;
bool AddSiteController(SiteController make);

// Starts the site on first use; later calls give the same site.
Site& StartSite();

// Stores an enabled basic-login user and a role of rud-ev ("acl_groups" listing "rud-ev").
void AddUser(const std::string& loginID, const std::string& password, const std::vector<std::string>& groups);
void AddRole(const std::string& roleID, bool isPartOfAdmin = false);

// The address of a driver page: it signs in through the portal's login page as loginID with password,
// then opens startPath (a path of the site) in its frame and runs the steps.
std::string DriverURL(const std::string& loginID, const std::string& password, const std::string& startPath,
                      const std::vector<std::string>& steps, int waitMillis = 8000);

}  // namespace rudev_site
