// The whole site for rud-ev's page tests: the portal `main` and `rud-ev` registered as the server
// registers them, over one embedded store in a temporary folder, served by one loopback server of its own
// port with the root route. The working folder is a temporary "webapp" folder whose configuration files
// point at that store; the views are the repository's own (linked, never written), the assets a copy.
// Users sign in through the portal's login page or through rud-ev's own login page with their password,
// as in production. The store is seeded as the program seeds a fresh one (the portal's administrator
// "admin", rud-ev's menu items, its administrator role and its portal entry).
//
// The fixture serves a probe page in the retail layout, /rud-ev/siteprobe/page ("Probe page"): its button
// "load" posts to the data route /rud-ev/siteprobe/data through the session gate and shows "Loaded: data"
// or the failure in "status"; "expire" first points the session at an ended access session.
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
  std::string adminPassword;  // of the portal administrator "admin"
};

using SiteController =
    std::function<std::shared_ptr<wefta::Controller>(const std::shared_ptr<rudev::controllers::BaseController>&)>;
bool AddSiteController(SiteController make);

// Starts the site on first use; later calls give the same site.
Site& StartSite();

// Stores an enabled basic-login user (replacing one of the same login id); with an e-mail address the
// account can ask for a password reset.
void AddUser(const std::string& loginID, const std::string& password, const std::vector<std::string>& groups,
             const std::string& email = "");
// Stores a role of rud-ev ("acl_groups" listing "rud-ev"), replacing one of the same id.
void AddGroup(const std::string& roleID, bool isPartOfAdmin = false);
// Gives the role one allowed rights row (every flag but "masked" in every scope) for each access id,
// replacing the role's earlier rows of those ids; `url` is the rows' page address.
void AddRights(const std::string& roleID, const std::vector<std::string>& accessIDs, const std::string& url = "");
// A user of rud-ev in one step: the role (a rud-ev role with rights rows of the access ids) and the
// user holding it alone.
void AddRetailUser(const std::string& loginID, const std::string& password, const std::string& roleID,
                   const std::vector<std::string>& accessIDs, const std::string& email = "");

// The password-reset mail of rud-ev: the configuration's mail settings (the SMTP host as "host:port",
// the sender and its password, the authorities' file) and appBaseUrl, the site's own address + "/rud-ev".
void UseMail(const std::string& hostSetting, const std::string& sender, const std::string& password,
             const std::string& caFile);

// How a driver page signs in: through the portal's login page or through rud-ev's own.
enum class SignIn { Portal, Retail };

// The address of a driver page: it signs in as loginID with password, then opens startPath (a path of
// the site) in its frame and runs the steps (see browser_driver::DriverPage).
std::string DriverURL(const std::string& loginID, const std::string& password, const std::string& startPath,
                      const std::vector<std::string>& steps, int waitMillis = 8000, SignIn way = SignIn::Portal);
// The address of a driver page that signs nobody in: it opens startPath in its frame and runs the steps.
std::string PageURL(const std::string& startPath, const std::vector<std::string>& steps, int waitMillis = 8000);
// A script function for the steps: near(canvas, "#rrggbb") counts the canvas's opaque pixels within a few
// steps of the colour (a chart's series drawn in its colour).
inline constexpr const char* kCanvasNear =
    "function near(c, rgb) { var p = c.getContext('2d').getImageData(0, 0, c.width, c.height).data, n = 0;"
    " var r = parseInt(rgb.substr(1, 2), 16), g = parseInt(rgb.substr(3, 2), 16), b = parseInt(rgb.substr(5, 2), 16);"
    " for (var i = 0; i < p.length; i += 4) if (p[i + 3] > 200 && Math.abs(p[i] - r) < 8 && Math.abs(p[i + 1] - g) < 8 &&"
    " Math.abs(p[i + 2] - b) < 8) n++; return n; }";

// Runs DriverURL's page in headless Chromium and gives its --dump-dom output.
std::string RunDriver(const std::string& loginID, const std::string& password, const std::string& startPath,
                      const std::vector<std::string>& steps, int waitMillis = 8000, SignIn way = SignIn::Portal);

}  // namespace rudev_site
