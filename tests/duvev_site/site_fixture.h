// The whole site for page tests: the portal `main`, `duv-ev` and `web-cb` registered as the server registers them,
// over one embedded store in a temporary folder, served by one loopback server with the root route. The
// working folder is a temporary "webapp" folder whose configuration files point at that store; the views
// and assets are the repository's own (linked, never written). Users added here log in through the
// portal's login form with their password, as in production.
//
// Page tests drive headless Chromium with a driver page (tests/browser_driver): DriverURL names a page
// served by the site that logs in through the portal's form and then opens the page under test in its
// frame and runs the test's steps there.
//
// One site per test process; it is removed when the process ends.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/base/base_controller.h"
#include "dalven/connection.h"

namespace wefta {
class Server;
}

namespace duvev_site {

struct Site {
  std::string base;           // "http://127.0.0.1:<port>"
  std::string root;           // the temporary folder
  std::string workdir;        // root + "/webapp", the process's working folder while the site runs
  dalven::ConnectionPtr app;  // duv-ev's application database
  dalven::ConnectionPtr acl;  // the access-control database (shared with the portal)
  dalven::ConnectionPtr webcb;  // web-cb's application database
  std::shared_ptr<duvev::controllers::BaseController> duvev;
  std::string adminPassword;  // of the portal administrator "admin"
  wefta::Server* server = nullptr;  // the loopback server (its route table: server->Mux().Patterns())
};

// Starts the site on first use; later calls give the same site.
Site& StartSite();

// Stores a user of the access-control database who logs in through the portal's form (basic login).
// Replaces an earlier user of the same login id.
void AddUser(const std::string& loginID, const std::string& password, const std::vector<std::string>& groups,
             const std::string& fullName = "");

// Stores a role ("acl_groups") when none of that id exists yet: enabled, with the title and no grants.
// The portal's login refuses users whose groups have no record.
void AddGroup(const std::string& groupID, const std::string& title = "", bool isPartOfAdmin = false);

// The address of a driver page: it logs in through the portal's login form as loginID with password,
// then opens startPath (a path of the site, e.g. "/duv-ev/acl/default?key=...") in its frame and runs
// the steps (see browser_driver::DriverPage). Give it to browser_driver::RunChromium.
std::string DriverURL(const std::string& loginID, const std::string& password, const std::string& startPath,
                      const std::vector<std::string>& steps, int waitMillis = 8000);

// Runs the driver page in headless Chromium and gives its --dump-dom output.
std::string RunDriver(const std::string& loginID, const std::string& password, const std::string& startPath,
                      const std::vector<std::string>& steps, int waitMillis = 8000);

}  // namespace duvev_site
