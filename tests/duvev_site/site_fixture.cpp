/*
 * Builds a complete site in a temporary folder once per process and gives tests the means to fill
 * it and drive a browser through it. Start writes the configuration files, brings in views and
 * assets, changes the working folder, runs the registrations, opens the store connections and
 * starts the server, in that order, because the later stages rely on the earlier ones. StartSite
 * keeps the result, and the helpers for users, groups and driver pages reach the site through it,
 * so a test may call whichever it likes first. The server lives at file scope, where the exit
 * handler can stop it before the folder is removed.
 */
#include "duvev_site/site_fixture.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>

#include "acl/common/password.h"
#include "apps/duv-ev/controllers/base/app_controller.h"
#include "apps/main/controllers/base_controller.h"
#include "browser_driver/browser_driver.h"
#include "site_common/site_common.h"
#include "dalven/filter.h"
#include "dalven/cursor.h"
#include "dalven/query.h"
#include "toolkit/format.h"
#include "toolkit/m.h"
#include "webapp/access_session.h"
#include "webapp/entry.h"
#include "webapp/root_route.h"
#include "wefta/container.h"
#include "wefta/server.h"
#include "wefta/static_files.h"
#include "wefta/web_context.h"

namespace duvev_site {

namespace fs = std::filesystem;

namespace {

using site_common::LinkTree;
using site_common::Write;

// Owns the server; Site::server is a plain pointer to the same object and must not be used once
// StopSite has run.
std::unique_ptr<wefta::Server> gServer;

dalven::ConnectionPtr Connect(const std::string& host, const std::string& database) {
  return site_common::Connect(host, database);
}

// Closes the server before destroying it. The null check lets this run when no server was made or
// when it is already gone.
void StopSite() {
  if (gServer) gServer->Close();
  gServer.reset();
}

// The Site is never deleted, so its root is still readable in the exit handler. A stage that fails
// throws, which leaves StartSite without a site.
Site* Start() {
  auto* s = new Site();
  s->root = site_common::MakeRoot();
  s->workdir = s->root + "/webapp";
  std::string data = s->root + "/data";
  std::string host = "embedded:" + data;
  fs::create_directories(data);
  fs::path src = fs::path(site_common::SourceDir(PXQ_SITE_SOURCE_DIR)) / "webapp" / "apps";
  // AppPath points main at its folder in the source tree, so no views are linked for it below,
  // unlike for the other three applications.
  Write(fs::path(s->workdir) / "apps/main/conf/app.conf",
        "port=8090\nlandingpage=/main/dashboard/index\nloginexpired=1800\nhost=" + host +
            "\ndatabase=pxq\nAccessKey16Char=0123456789abcdef\nAppPath=" + (src / "main").string() + "\n");
  // acldatabase names the same database as main's "database=pxq" above. That is why a user stored
  // through Site::acl can sign in at the portal and then open duv-ev.
  Write(fs::path(s->workdir) / "apps/duv-ev/conf/app.conf",
        "host=" + host + "\ndatabase=duvev\nacldatabase=pxq\nusername=\npassword=\nuploadPath=" + s->root +
            "/duv-ev/upload\ndownloadPath=apps/duv-ev/assets/download\ntemplatePath=" + s->workdir +
            "/apps/duv-ev/assets/template\nmetricFilePath=" + s->root + "/duv-ev/metricfile\ndefaultUserPassword=\n"
            "DataExtractorPathCB=" + s->root + "/duv-ev/extract\nDataExtractorSleepTime=60\nnotificationHost=\n"
            "regionTreeAppID=\n");
  // web-cb over the same store and access-control database, as the installation runs it.
  Write(fs::path(s->workdir) / "apps/web-cb/conf/app.conf",
        "host=" + host + "\ndatabase=webcb\nacldatabase=pxq\nusername=\npassword=\nuploadPath=" + s->root +
            "/web-cb/upload\ndownloadPath=apps/web-cb/assets/download\ntemplatePath=apps/web-cb/assets/template\n"
            "metricFilePath=" + s->root + "/web-cb/metricfile\nisUsingLDAP=false\nInsecureSkipVerify=false\n"
            "CipherKey32Char=0123456789abcdef0123456789abcdef\nBusinessMetricDataPATH=" + s->root + "/web-cb/loader\n");
  for (const char* d : {"download", "template"}) fs::create_directories(fs::path(s->workdir) / "apps/web-cb/assets" / d);
  // rud-ev too, so that its routes answer as in the installation (and a refusal there is rud-ev's own).
  Write(fs::path(s->workdir) / "apps/rud-ev/conf/app.conf",
        "host=" + host + "\ndatabase=rudev\nacldatabase=pxq\nusername=\npassword=\nuploadPath=" + s->root +
            "/rud-ev/upload\ndownloadPath=apps/rud-ev/assets/download\ntemplatePath=apps/rud-ev/assets/template\n"
            "metricFilePath=" + s->root + "/rud-ev/metricfile\nisUsingLDAP=false\nInsecureSkipVerify=false\n");
  for (const char* d : {"download", "template"}) fs::create_directories(fs::path(s->workdir) / "apps/rud-ev/assets" / d);
  // The views are linked file by file; "playground", where hosted applications get view folders of
  // their own, is a folder of the site.
  LinkTree(src / "duv-ev" / "views", fs::path(s->workdir) / "apps/duv-ev/views", {"playground"});
  // Every application is registered, so web-cb's pages render as they do in the installation.
  LinkTree(src / "web-cb" / "views", fs::path(s->workdir) / "apps/web-cb/views");
  LinkTree(src / "rud-ev" / "views", fs::path(s->workdir) / "apps/rud-ev/views");
  // The static file handler serves only files inside its folder, so the assets are copied.
  fs::copy(src / "duv-ev" / "assets", fs::path(s->workdir) / "apps/duv-ev/assets", fs::copy_options::recursive);
  fs::create_directories(fs::path(s->workdir) / "apps/duv-ev/assets/download");
  // fs::copy makes the target folder but not its missing parents, so "pxq" has to exist before
  // "pxq/assets" is copied.
  fs::create_directories(fs::path(s->workdir) / "pxq");  // the shared page scripts
  fs::copy(src.parent_path() / "pxq" / "assets", fs::path(s->workdir) / "pxq/assets", fs::copy_options::recursive);
  // Templates are written under the static folder, as the installation's configuration has them, so the
  // pages fetch them through the protected static route.
  fs::create_directories(fs::path(s->workdir) / "apps/duv-ev/assets/template");
  for (const char* d : {"upload/tmp", "template", "metricfile", "extract"})
    fs::create_directories(fs::path(s->root) / "duv-ev" / d);
  // The working folder belongs to the whole process, so relative paths in a test resolve inside
  // the temporary webapp folder from here on. It must change before the registrations run, with
  // the configuration files already in place.
  if (::chdir(s->workdir.c_str()) != 0) throw std::runtime_error("chdir failed");

  webapp::RunRegistrations(webapp::Registrations());

  s->adminPassword = site_common::ReadAdminPassword(data);

  auto duv = wefta::Apps().find("duv-ev");
  if (duv == wefta::Apps().end()) throw std::runtime_error("duv-ev is not registered");
  // The dashboard controller is only the way in. Its Base is kept so that tests get page keys and
  // table names from the application's own EncodeURL and AppTableNameNoKey.
  auto dashboard =
      std::dynamic_pointer_cast<duvev::controllers::AppController>(duv->second->Controllers().at("dashboardcontroller"));
  s->duvev = dashboard->Base;
  // These names must stay equal to the database lines written above, or tests would fill databases
  // the applications do not read.
  s->app = Connect(host, "duvev");
  s->acl = Connect(host, "pxq");
  s->webcb = Connect(host, "webcb");

  gServer = std::make_unique<wefta::Server>();
  gServer->Limits.threads = 4;
  wefta::RouteFunctions routes;
  // The configuration is fetched on each request, not captured when the route is set up.
  routes["/"] = [](wefta::WebContext& k) { return webapp::RootHandler(portal::GetConfig(), k); };
  // The driver page comes from the same origin as the site; a browser would otherwise refuse its
  // scripts access to the document in the frame.
  routes["/test/driver"] = [](wefta::WebContext& k) { return site_common::DriverPageRoute(k); };
  // Downloads are handed to signed-in users only, as the program's entry sets it up.
  wefta::SetDownloadAccessCheck(webapp::IsAccessSessionActive);
  // Port 0 lets the system pick a free port, so test processes can run side by side. The number is
  // known only after Start, which is why base is put together afterwards.
  wefta::PrepareContainer(wefta::AppContainerConfig{"127.0.0.1:0"}, *gServer, routes, wefta::Apps());
  if (auto err = gServer->Start()) throw std::runtime_error(err.Text());
  s->base = "http://127.0.0.1:" + std::to_string(gServer->Port());
  s->server = gServer.get();
  // The server stops first, so no request is running while the store's files disappear. StartSite
  // gives the finished site here and builds nothing. The error_code overload reports a failed
  // removal without throwing, since an exception leaving an exit handler would end the process
  // through std::terminate.
  std::atexit([] {
    StopSite();
    Site& site = StartSite();
    std::error_code ec;
    fs::remove_all(site.root, ec);
  });
  return s;
}

}  // namespace

// The language runs the initialiser of a local static once, and threads that call at the same time
// wait for it. If Start throws, the static stays unset and the next call tries again.
Site& StartSite() {
  static Site* site = Start();
  return *site;
}

void AddUser(const std::string& loginID, const std::string& password, const std::vector<std::string>& groups,
             const std::string& fullName) {
  site_common::AddUser(StartSite().acl, loginID, password, groups, fullName);
}

void AddGroup(const std::string& groupID, const std::string& title, bool isPartOfAdmin) {
  site_common::AddGroup(StartSite().acl, groupID, title, isPartOfAdmin);
}

std::string DriverURL(const std::string& loginID, const std::string& password, const std::string& startPath,
                      const std::vector<std::string>& steps, int waitMillis) {
  Site& s = StartSite();
  // These three steps go ahead of the caller's. Quote turns the login, password and path into
  // script strings. Before leaving the landing page the second step marks its document with
  // data-left; a newly loaded document lacks the mark, so the third step passes only when the old
  // page is gone, even if startPath is that same page. The labels appear in failure texts: a wrong
  // password is recognised by "signed in".
  std::vector<std::string> all = {
      "{what: 'the portal login form', wait: function (d, w) { return w.location.pathname === '/main/auth/login' "
      "&& d.getElementById('username') && d.getElementById('login-submit'); }, act: function (d) { "
      "d.getElementById('username').value = " + toolkit::Quote(loginID) + "; d.getElementById('password').value = " +
          toolkit::Quote(password) + "; d.getElementById('login-submit').click(); }}",
      "{what: 'signed in', wait: function (d, w) { return w.location.pathname !== '/main/auth/login' && "
      "w.location.pathname !== '/'; }, act: function (d, w) { d.documentElement.setAttribute('data-left', '1'); "
      "w.location.href = " + toolkit::Quote(startPath) + "; }}",
      "{what: 'open " + startPath + "', wait: function (d) { return !d.documentElement.hasAttribute('data-left'); }}",
  };
  all.insert(all.end(), steps.begin(), steps.end());
  // KeepPage stores the generated page and gives the id under which the /test/driver route finds
  // it. The frame begins at "/".
  return s.base + "/test/driver?id=" + site_common::KeepPage(browser_driver::DriverPage("/", all, waitMillis));
}

// The dump is that of the driver page, from which FailureOf and SeenMarkup read the outcome.
std::string RunDriver(const std::string& loginID, const std::string& password, const std::string& startPath,
                      const std::vector<std::string>& steps, int waitMillis) {
  return browser_driver::RunChromium(DriverURL(loginID, password, startPath, steps, waitMillis), "--dump-dom");
}

}  // namespace duvev_site
