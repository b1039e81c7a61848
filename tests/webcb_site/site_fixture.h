// The whole site for web-cb's page tests: the portal `main` and `web-cb` registered as the server
// registers them, over one embedded store in a temporary folder, served by one loopback server of its
// own port with the root route. The working folder is a temporary "webapp" folder whose configuration
// files point at that store; the views are the repository's own (linked, never written), the assets a
// copy. Users added here sign in through web-cb's own login page with their password, as in production.
//
// Page tests drive headless Chromium with a driver page (tests/browser_driver): DriverURL names a page
// served by the site that signs in through /web-cb/acluser/default and then opens the page under test
// in its frame and runs the test's steps there.
//
// One site per test process; it is removed when the process ends.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "apps/web-cb/controllers/base/base_controller.h"
#include "dalven/connection.h"
#include "toolkit/m.h"

namespace wefta {
class Server;
}

namespace webcb_site {

struct Site {
  std::string base;           // "http://127.0.0.1:<port>"
  std::string root;           // the temporary folder
  std::string workdir;        // root + "/webapp", the process's working folder while the site runs
  dalven::ConnectionPtr app;  // web-cb's application database
  dalven::ConnectionPtr acl;  // the access-control database (shared with the portal)
  std::shared_ptr<webcb::controllers::BaseController> webcb;
  std::string adminPassword;  // of the portal administrator "admin"
  wefta::Server* server = nullptr;
};

// Starts the site on first use; later calls give the same site.
Site& StartSite();

// A collection's rows as they are now, put back when this goes: a page test that replaces a collection
// shared by the site's other tests (the initiatives, say) leaves it as it found it.
class KeptTable {
 public:
  explicit KeptTable(const std::string& table);
  KeptTable(const KeptTable&) = delete;
  KeptTable& operator=(const KeptTable&) = delete;
  ~KeptTable();

 private:
  std::string table_;
  std::vector<toolkit::M> rows_;
};

// Saves one record into a collection of the store (a failed save fails the test), and removes every
// record of a collection: the page tests' own seeds.
void SaveRecord(const dalven::ConnectionPtr& conn, const std::string& table, const toolkit::Value& doc);
void ClearTable(const dalven::ConnectionPtr& conn, const std::string& table);

// Stores an enabled basic-login user of the access-control database; replaces an earlier user of the
// same login id.
void AddUser(const std::string& loginID, const std::string& password, const std::vector<std::string>& groups,
             const std::string& fullName = "");

// Stores a role ("acl_groups") when none of that id exists yet: enabled, with the title and no grants.
void AddGroup(const std::string& groupID, const std::string& title = "", bool isPartOfAdmin = false);

// Gives the role one allowed rights row ("acl_accessibility", every right in every scope) for each
// access id, replacing the role's earlier rows of those ids; `url` is the rows' page address.
void AddRights(const std::string& roleID, const std::vector<std::string>& accessIDs, const std::string& url = "");

// The address of a driver page: it signs in through web-cb's login page as loginID with password, then
// opens startPath (a path of the site) in its frame and runs the steps (see browser_driver::DriverPage).
std::string DriverURL(const std::string& loginID, const std::string& password, const std::string& startPath,
                      const std::vector<std::string>& steps, int waitMillis = 8000);

// The address of a driver page that signs nobody in: it opens startPath in its frame and runs the steps.
std::string PageURL(const std::string& startPath, const std::vector<std::string>& steps, int waitMillis = 8000);

// Runs the driver page in headless Chromium and gives its --dump-dom output.
std::string RunDriver(const std::string& loginID, const std::string& password, const std::string& startPath,
                      const std::vector<std::string>& steps, int waitMillis = 8000);

}  // namespace webcb_site
