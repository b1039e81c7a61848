/*
 * Builds a throwaway working tree with configuration files, views and assets, runs the selected
 * app registrations over it, and serves the result on a loopback server inside the test process.
 * StartSite is the single way in: its first call does the whole build, and the seeding helpers and
 * URL builders reach the store and server through the Site it returns. The server itself sits in a
 * file-level pointer so that the exit handler can close it before the folder is deleted. Driver
 * pages are built as strings of JavaScript steps, kept in this process under an id, and served at
 * /test/driver.
 */
#include "webcb_site/site_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "apps/main/controllers/base_controller.h"
#include "apps/shared/store_reads.h"
#include "apps/web-cb/controllers/base/app_controller.h"
#include "apps/web-cb/models/access.h"
#include "browser_driver/browser_driver.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "site_common/site_common.h"
#include "toolkit/format.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "webapp/access_session.h"
#include "webapp/entry.h"
#include "webapp/root_route.h"
#include "wefta/container.h"
#include "wefta/server.h"
#include "wefta/static_files.h"
#include "wefta/web_context.h"

namespace webcb_site {

namespace fs = std::filesystem;

namespace {

std::unique_ptr<wefta::Server> gServer;

// Does nothing when no server was made. The server is closed before the pointer is dropped.
void StopSite() {
  if (gServer) gServer->Close();
  gServer.reset();
}

// The order matters: files first, then the change of folder, then the registrations, and the
// server last. A failed step throws, so StartSite gives out no half-built site.
Site* Start() {
  auto* s = new Site();
  s->root = site_common::MakeRoot();
  s->workdir = s->root + "/webapp";
  std::string data = s->root + "/data";
  std::string host = "embedded:" + data;
  fs::create_directories(data);
  fs::path src = fs::path(site_common::SourceDir(PXQ_SITE_SOURCE_DIR)) / "webapp" / "apps";
  fs::path wd(s->workdir);
  site_common::Write(wd / "apps/main/conf/app.conf",
                     "port=8090\nlandingpage=/main/dashboard/index\nloginexpired=1800\nhost=" + host +
                         "\ndatabase=pxq\nAccessKey16Char=0123456789abcdef\nAppPath=" + (src / "main").string() +
                         "\n");
  // Both apps name the same host, so they share one store. web-cb keeps its own data in "webcb",
  // while its acldatabase is the portal's "pxq", which is why one set of users serves both.
  site_common::Write(wd / "apps/web-cb/conf/app.conf",
                     "host=" + host + "\ndatabase=webcb\nacldatabase=pxq\nusername=\npassword=\nuploadPath=" +
                         s->root + "/web-cb/upload\ndownloadPath=apps/web-cb/assets/download\ntemplatePath=" +
                         s->workdir + "/apps/web-cb/assets/template\nmetricFilePath=" + s->root +
                         "/web-cb/metricfile\nBusinessMetricDataPATH=" + s->root +
                         "/web-cb/loader\nisUsingLDAP=false\nInsecureSkipVerify=false\n"
                         "CipherKey32Char=0123456789abcdef0123456789abcdef\nuploadMaxBytes=33554432\n");
  // The second configuration file (read by the dashboard's save as PDF) as shipped.
  site_common::Write(wd / "pxq/conf/app.conf", "downloadPath=apps/web-cb/assets/download\n");
  site_common::LinkTree(src / "web-cb" / "views", wd / "apps/web-cb/views");
  // The static file handler serves only files inside its folder, so the assets are copied.
  if (fs::exists(src / "web-cb" / "assets"))
    fs::copy(src / "web-cb" / "assets", wd / "apps/web-cb/assets", fs::copy_options::recursive);
  // A recursive fs::copy creates the target folder but not the parents above it, so the parent has
  // to exist first.
  fs::create_directories(wd / "pxq");  // the shared scripts
  fs::copy(src.parent_path() / "pxq" / "assets", wd / "pxq/assets", fs::copy_options::recursive);
  for (const char* d : {"assets/download", "assets/template"}) fs::create_directories(wd / "apps/web-cb" / d);
  for (const char* d : {"upload/tmp", "metricfile", "loader"}) fs::create_directories(fs::path(s->root) / "web-cb" / d);
  // Relative paths in the configuration, such as apps/web-cb/assets/download, resolve against the
  // process's folder, so this comes before the apps are registered.
  if (::chdir(s->workdir.c_str()) != 0) throw std::runtime_error("chdir failed");

  // The portal and web-cb, in the server's order.
  std::vector<webapp::AppRegistration> wanted;
  // Filtering into a new list keeps the relative order that Registrations() gives; naming the two
  // apps by hand would fix an order here instead.
  for (const auto& r : webapp::Registrations())
    if (r.name == "main" || r.name == "web-cb") wanted.push_back(r);
  webapp::RunRegistrations(wanted);

  s->adminPassword = site_common::ReadAdminPassword(data);

  auto app = wefta::Apps().find("web-cb");
  if (app == wefta::Apps().end()) throw std::runtime_error("web-cb is not registered");
  auto any = std::dynamic_pointer_cast<webcb::controllers::AppController>(
      app->second->Controllers().at("dashboardcontroller"));
  s->webcb = any->Base;
  // These names match database and acldatabase in the files above, so rows seeded through the two
  // connections land where the pages read them.
  s->app = site_common::Connect(host, "webcb");
  s->acl = site_common::Connect(host, "pxq");

  gServer = std::make_unique<wefta::Server>();
  gServer->Limits.threads = 4;
  wefta::RouteFunctions routes;
  routes["/"] = [](wefta::WebContext& k) { return webapp::RootHandler(portal::GetConfig(), k); };
  routes["/test/driver"] = [](wefta::WebContext& k) { return site_common::DriverPageRoute(k); };
  // Set before Start, so the check is in place when the first request arrives.
  wefta::SetDownloadAccessCheck(webapp::IsAccessSessionActive);
  // Port 0 lets the system pick a free port, so parallel test processes don't collide. The real
  // number is known only after Start, hence base is put together below it.
  wefta::PrepareContainer(wefta::AppContainerConfig{"127.0.0.1:0"}, *gServer, routes, wefta::Apps());
  if (auto err = gServer->Start()) throw std::runtime_error(err.Text());
  s->base = "http://127.0.0.1:" + std::to_string(gServer->Port());
  s->server = gServer.get();
  // Registered last, once nothing more can throw: the handler calls StartSite, which after a
  // failed start would build the site again during exit. The server is stopped before its files
  // are removed, and the error_code overload keeps a failed removal from throwing out of an exit
  // handler, which would end in std::terminate.
  std::atexit([] {
    StopSite();
    Site& site = StartSite();
    std::error_code ec;
    fs::remove_all(site.root, ec);
  });
  return s;
}

}  // namespace

Site& StartSite() {
  // The static is set once, even with concurrent first calls; if Start throws it stays unset and
  // the next call tries again. The Site is never deleted, so the reference is still valid in the
  // exit handler.
  static Site* site = Start();
  return *site;
}

void SaveRecord(const dalven::ConnectionPtr& conn, const std::string& table, const toolkit::Value& doc) {
  auto q = conn->NewQuery()->From(table)->Save();
  auto err = q->Exec(toolkit::M{{"data", doc}});
  // The query is closed before the error is looked at, so both outcomes release it. ADD_FAILURE
  // marks the test failed but lets it run on.
  q->Close();
  if (err) ADD_FAILURE() << table << ": " << err.Text();
}

void ClearTable(const dalven::ConnectionPtr& conn, const std::string& table) {
  auto q = conn->NewQuery()->From(table)->Delete();
  q->Exec(toolkit::M());
  q->Close();
}

KeptTable::KeptTable(const std::string& table) : table_(table) {
  auto [rows, err] = appshared::ReadAll(StartSite().app, table);
  // Throwing here stops a test before it clears rows that could not be restored; the destructor of
  // an object whose constructor threw does not run, so the table is left alone.
  if (err) throw std::runtime_error("reading " + table + ": " + err.Text());
  rows_ = std::move(rows);
}

// Empties the table, dropping whatever the test put there, then inserts the remembered rows one by
// one. If the wipe fails, the loop ends before its first insert and no row is doubled. Errors are
// reported through EXPECT_FALSE, since a destructor must not throw.
KeptTable::~KeptTable() {
  const dalven::ConnectionPtr& conn = StartSite().app;
  auto wipe = conn->NewQuery()->From(table_)->Delete();
  toolkit::Error err = wipe->Exec();
  wipe->Close();
  for (const toolkit::M& row : rows_) {
    if (err) break;
    auto q = conn->NewQuery()->From(table_)->Insert();
    err = q->Exec(toolkit::M{{"data", toolkit::Value(row)}});
    q->Close();
  }
  EXPECT_FALSE(err) << "putting back " << table_ << ": " << err.Text();
}

void AddUser(const std::string& loginID, const std::string& password, const std::vector<std::string>& groups,
             const std::string& fullName) {
  site_common::AddUser(StartSite().acl, loginID, password, groups, fullName);
}

void AddGroup(const std::string& groupID, const std::string& title, bool isPartOfAdmin) {
  site_common::AddGroup(StartSite().acl, groupID, title, isPartOfAdmin);
}

void AddRights(const std::string& roleID, const std::vector<std::string>& accessIDs, const std::string& url) {
  Site& s = StartSite();
  // Each row gets a fresh ID, so saving alone would add a second row beside an old one; the delete
  // on role and access id prevents that. An id listed twice still ends as one row, because the
  // second pass deletes what the first saved.
  for (const std::string& accessID : accessIDs) {
    auto del = s.acl->NewQuery()
                   ->From("acl_accessibility")
                   ->Where(dalven::Eq("roleid", roleID), dalven::Eq("accessid", accessID))
                   ->Delete();
    auto derr = del->Exec(toolkit::M());
    del->Close();
    if (derr) throw std::runtime_error(derr.Text());
    webcb::AccessibilityModel row;
    row.ID = toolkit::ObjectId::New();
    row.RoleID = roleID;
    row.AccessID = accessID;
    row.Title = accessID;
    row.Url = url;
    row.AllowStatus = true;
    // The list holds pointers because the elements of an initializer list are copies; writing to
    // those would leave the row's own scopes unchanged.
    for (webcb::AccessibilityValueModel* scope : {&row.Global, &row.Region, &row.Country}) {
      scope->Create = scope->Read = scope->Update = scope->Delete = true;
      scope->Owned = scope->Curtain = scope->Upload = true;
    }
    if (auto err = s.webcb->AclCtx->Save(row)) throw std::runtime_error(err.Text());
  }
}

std::string DriverURL(const std::string& loginID, const std::string& password, const std::string& startPath,
                      const std::vector<std::string>& steps, int waitMillis) {
  Site& s = StartSite();
  // Three opening steps: fill in and submit the login form, wait until the path is no longer the
  // login page, then go to startPath. Before leaving, the second step marks the current document
  // with data-left. A newly loaded document lacks the mark, so the third step passes only once the
  // old page is gone, even if startPath is the page the login led to.
  std::vector<std::string> all = {
      "{what: 'the web-cb login form', wait: function (d, w) { return w.location.pathname === "
      "'/web-cb/acluser/default' && d.getElementById('username') && d.getElementById('login-submit'); }, "
      "act: function (d) { d.getElementById('username').value = " + toolkit::Quote(loginID) +
          "; d.getElementById('password').value = " + toolkit::Quote(password) +
          "; d.getElementById('login-submit').click(); }}",
      "{what: 'signed in', wait: function (d, w) { return w.location.pathname !== '/web-cb/acluser/default'; }, "
      "act: function (d, w) { d.documentElement.setAttribute('data-left', '1'); w.location.href = " +
          toolkit::Quote(startPath) + "; }}",
      "{what: 'open " + startPath + "', wait: function (d) { return !d.documentElement.hasAttribute('data-left'); }}",
  };
  // The caller's steps go last, so they run signed in and on the page at startPath.
  all.insert(all.end(), steps.begin(), steps.end());
  return s.base + "/test/driver?id=" +
         site_common::KeepPage(browser_driver::DriverPage("/web-cb/acluser/default", all, waitMillis));
}

std::string PageURL(const std::string& startPath, const std::vector<std::string>& steps, int waitMillis) {
  Site& s = StartSite();
  return s.base + "/test/driver?id=" + site_common::KeepPage(browser_driver::DriverPage(startPath, steps, waitMillis));
}

std::string RunDriver(const std::string& loginID, const std::string& password, const std::string& startPath,
                      const std::vector<std::string>& steps, int waitMillis) {
  // The result is the markup as dumped, whether or not the steps succeeded; callers have to test
  // it with browser_driver::FailureOf before trusting values in it.
  return browser_driver::RunChromium(DriverURL(loginID, password, startPath, steps, waitMillis), "--dump-dom");
}

}  // namespace webcb_site
