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

std::string SourceDir() {
  const char* env = std::getenv("PXQ_SOURCE_DIR");
  if (env && *env) return env;
  return PXQ_SITE_SOURCE_DIR;
}

std::mutex gPagesLock;
std::map<std::string, std::string> gPages;  // driver page id -> HTML
int gNextPage = 0;
std::unique_ptr<wefta::Server> gServer;

void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

// A copy of the folder tree of `from` whose files are links to the repository's files, so that the
// site can add files and folders without touching the repository. `ownFolders` (top-level names) are
// made empty instead.
void LinkTree(const fs::path& from, const fs::path& to, const std::vector<std::string>& ownFolders = {}) {
  fs::create_directories(to);
  for (const std::string& own : ownFolders) fs::create_directories(to / own);
  if (!fs::exists(from)) return;
  for (const auto& e : fs::directory_iterator(from)) {
    std::string name = e.path().filename().string();
    if (std::find(ownFolders.begin(), ownFolders.end(), name) != ownFolders.end()) continue;
    if (e.is_directory()) {
      LinkTree(e.path(), to / name);
    } else {
      fs::create_symlink(e.path(), to / name);
    }
  }
}

dalven::ConnectionPtr Connect(const std::string& host, const std::string& database) {
  auto [conn, err] = dalven::NewConnection("mongo", dalven::ConnectionInfo{host, database, "", "", toolkit::M()});
  if (err) throw std::runtime_error(err.Text());
  if (auto cerr = conn->Connect()) throw std::runtime_error(cerr.Text());
  return conn;
}

toolkit::Value DriverPageRoute(wefta::WebContext& k) {
  k.Config.OutputType = wefta::OutputHTML;
  k.Writer->Headers().Set("Content-Type", "text/html; charset=utf-8");
  std::lock_guard<std::mutex> lock(gPagesLock);
  auto it = gPages.find(k.Query("id"));
  return toolkit::Value(it == gPages.end() ? std::string("<!DOCTYPE html><title>FAILED no such page</title>")
                                           : it->second);
}

void StopSite() {
  if (gServer) gServer->Close();
  gServer.reset();
}

Site* Start() {
  auto* s = new Site();
  char tmpl[] = "/tmp/pxq-site-XXXXXX";
  if (!::mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
  s->root = tmpl;
  s->workdir = s->root + "/webapp";
  std::string data = s->root + "/data";
  std::string host = "embedded:" + data;
  fs::create_directories(data);
  fs::path src = fs::path(SourceDir()) / "webapp" / "apps";
  Write(fs::path(s->workdir) / "apps/main/conf/app.conf",
        "port=8090\nlandingpage=/main/dashboard/index\nloginexpired=1800\nhost=" + host +
            "\ndatabase=pxq\nAccessKey16Char=0123456789abcdef\nAppPath=" + (src / "main").string() + "\n");
  Write(fs::path(s->workdir) / "apps/duv-ev/conf/app.conf",
        "host=" + host + "\ndatabase=duvev\nacldatabase=pxq\nusername=\npassword=\nuploadPath=" + s->root +
            "/duv-ev/upload\ndownloadPath=apps/duv-ev/assets/download\ntemplatePath=" + s->workdir +
            "/apps/duv-ev/assets/template\nmetricFilePath=" + s->root + "/duv-ev/metricfile\ndefaultUserPassword=\n"
            "DataExtractorPathCB=" + s->root + "/duv-ev/extract\nDataExtractorSleepTime=60\nnotificationHost=\n"
            "regionTreeAppID=\n");
  // The views are linked file by file; "playground", where hosted applications get view folders of
  // their own, is a folder of the site.
  LinkTree(src / "duv-ev" / "views", fs::path(s->workdir) / "apps/duv-ev/views", {"playground"});
  // The static file handler serves only files inside its folder, so the assets are copied.
  fs::copy(src / "duv-ev" / "assets", fs::path(s->workdir) / "apps/duv-ev/assets", fs::copy_options::recursive);
  fs::create_directories(fs::path(s->workdir) / "apps/duv-ev/assets/download");
  // Templates are written under the static folder, as the installation's configuration has them, so the
  // pages fetch them through the protected static route.
  fs::create_directories(fs::path(s->workdir) / "apps/duv-ev/assets/template");
  for (const char* d : {"upload/tmp", "template", "metricfile", "extract"})
    fs::create_directories(fs::path(s->root) / "duv-ev" / d);
  if (::chdir(s->workdir.c_str()) != 0) throw std::runtime_error("chdir failed");

  webapp::RunRegistrations(webapp::Registrations());

  std::ifstream pw(fs::path(s->workdir) / "data" / "main-admin-password.txt");
  std::string login;
  pw >> login >> s->adminPassword;

  auto duv = wefta::Apps().find("duv-ev");
  if (duv == wefta::Apps().end()) throw std::runtime_error("duv-ev is not registered");
  auto dashboard =
      std::dynamic_pointer_cast<duvev::controllers::AppController>(duv->second->Controllers().at("dashboardcontroller"));
  s->duvev = dashboard->Base;
  s->app = Connect(host, "duvev");
  s->acl = Connect(host, "pxq");

  gServer = std::make_unique<wefta::Server>();
  gServer->Limits.threads = 4;
  wefta::RouteFunctions routes;
  routes["/"] = [](wefta::WebContext& k) { return webapp::RootHandler(portal::GetConfig(), k); };
  routes["/test/driver"] = [](wefta::WebContext& k) { return DriverPageRoute(k); };
  // Downloads are handed to signed-in users only, as the program's entry sets it up.
  wefta::SetDownloadAccessCheck(webapp::IsAccessSessionActive);
  wefta::PrepareContainer(wefta::AppContainerConfig{"127.0.0.1:0"}, *gServer, routes, wefta::Apps());
  if (auto err = gServer->Start()) throw std::runtime_error(err.Text());
  s->base = "http://127.0.0.1:" + std::to_string(gServer->Port());
  s->server = gServer.get();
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
  static Site* site = Start();
  return *site;
}

void AddUser(const std::string& loginID, const std::string& password, const std::vector<std::string>& groups,
             const std::string& fullName) {
  Site& s = StartSite();
  toolkit::List g(groups.begin(), groups.end());
  std::string id = "site-" + loginID;
  auto del = s.acl->NewQuery()->From("acl_users")->Where(dalven::Eq("loginid", loginID))->Delete();
  auto derr = del->Exec(toolkit::M());
  del->Close();
  if (derr) throw std::runtime_error(derr.Text());
  toolkit::M doc{{"_id", id},
                 {"id", id},
                 {"loginid", loginID},
                 {"fullname", fullName.empty() ? loginID : fullName},
                 {"firstname", fullName.empty() ? loginID : fullName},
                 {"lastname", ""},
                 {"email", loginID + "@example.invalid"},
                 {"password", acl::HashPassword(password)},
                 {"enable", true},
                 {"logintype", 0},
                 {"groups", toolkit::Value(g)}};
  auto ins = s.acl->NewQuery()->From("acl_users")->Insert();
  auto ierr = ins->Exec(toolkit::M{{"data", toolkit::Value(doc)}});
  ins->Close();
  if (ierr) throw std::runtime_error(ierr.Text());
}

void AddGroup(const std::string& groupID, const std::string& title, bool isPartOfAdmin) {
  Site& s = StartSite();
  auto q = s.acl->NewQuery()->From("acl_groups")->Where(dalven::Eq("_id", groupID));
  auto [cur, err] = q->Cursor();
  std::vector<toolkit::M> rows;
  if (!err && cur) cur->Fetch(&rows, 0, true);
  q->Close();
  if (err) throw std::runtime_error(err.Text());
  if (!rows.empty()) return;
  toolkit::M doc{{"_id", groupID}, {"id", groupID}, {"title", title.empty() ? groupID : title},
                 {"enable", true}, {"ispartofadmin", isPartOfAdmin}, {"grants", toolkit::Value(toolkit::List())}};
  auto ins = s.acl->NewQuery()->From("acl_groups")->Insert();
  auto ierr = ins->Exec(toolkit::M{{"data", toolkit::Value(doc)}});
  ins->Close();
  if (ierr) throw std::runtime_error(ierr.Text());
}

std::string DriverURL(const std::string& loginID, const std::string& password, const std::string& startPath,
                      const std::vector<std::string>& steps, int waitMillis) {
  Site& s = StartSite();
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
  std::string html = browser_driver::DriverPage("/", all, waitMillis);
  std::lock_guard<std::mutex> lock(gPagesLock);
  std::string id = std::to_string(++gNextPage);
  gPages[id] = html;
  return s.base + "/test/driver?id=" + id;
}

std::string RunDriver(const std::string& loginID, const std::string& password, const std::string& startPath,
                      const std::vector<std::string>& steps, int waitMillis) {
  return browser_driver::RunChromium(DriverURL(loginID, password, startPath, steps, waitMillis), "--dump-dom");
}

}  // namespace duvev_site
