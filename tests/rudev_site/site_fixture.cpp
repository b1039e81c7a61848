#include "rudev_site/site_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "apps/main/controllers/base_controller.h"
#include "apps/rud-ev/controllers/base/app_controller.h"
#include "browser_driver/browser_driver.h"
#include "dalven/query.h"
#include "site_common/site_common.h"
#include "toolkit/format.h"
#include "toolkit/m.h"
#include "webapp/access_session.h"
#include "webapp/entry.h"
#include "webapp/root_route.h"
#include "wefta/app.h"
#include "wefta/container.h"
#include "wefta/server.h"
#include "wefta/static_files.h"
#include "wefta/web_context.h"

namespace rudev_site {

namespace fs = std::filesystem;

namespace {

std::unique_ptr<wefta::Server> gServer;
std::mutex gControllersMu;

std::vector<SiteController>& SiteControllers() {
  static std::vector<SiteController> list;
  return list;
}

void StopSite() {
  if (gServer) gServer->Close();
  gServer.reset();
}

Site* Start() {
  auto* s = new Site();
  s->root = site_common::MakeRoot();
  s->workdir = s->root + "/webapp";
  const std::string data = s->root + "/data";
  const std::string host = "embedded:" + data;
  fs::create_directories(data);
  const fs::path src = fs::path(site_common::SourceDir(PXQ_SITE_SOURCE_DIR)) / "webapp" / "apps";
  const fs::path wd(s->workdir);
  site_common::Write(wd / "apps/main/conf/app.conf",
                     "port=8090\nlandingpage=/main/dashboard/index\nloginexpired=1800\nhost=" + host +
                         "\ndatabase=pxq\nAccessKey16Char=0123456789abcdef\nAppPath=" + (src / "main").string() +
                         "\n");
  site_common::Write(wd / "apps/rud-ev/conf/app.conf",
                     "host=" + host +
                         "\ndatabase=rudev\nacldatabase=pxq\nusername=\npassword=\n"
                         "uploadPath=data/rud-ev/upload\ndownloadPath=apps/rud-ev/assets/download\n"
                         "templatePath=apps/rud-ev/assets/template\nmetricFilePath=data/rud-ev/metricfile\n"
                         "DataExtractorPath=data/rud-ev/extract\niSourcePath=data/rud-ev/isource\n"
                         "NonITOFilePath=data/rud-ev/nonito\nisUsingLDAP=false\nInsecureSkipVerify=false\n");
  site_common::LinkTree(src / "rud-ev" / "views", wd / "apps/rud-ev/views");
  // The static file handler serves only files inside its folder, so the assets are copied.
  fs::copy(src / "rud-ev" / "assets", wd / "apps/rud-ev/assets", fs::copy_options::recursive);
  if (::chdir(s->workdir.c_str()) != 0) throw std::runtime_error("chdir failed");

  std::vector<webapp::AppRegistration> wanted;
  for (const auto& r : webapp::Registrations())
    if (r.name == "main" || r.name == "rud-ev") wanted.push_back(r);
  webapp::RunRegistrations(wanted);

  auto app = wefta::Apps().find("rud-ev");
  if (app == wefta::Apps().end()) throw std::runtime_error("rud-ev is not registered");
  auto any = std::dynamic_pointer_cast<rudev::controllers::AppController>(
      app->second->Controllers().at("dashboardcontroller"));
  s->rudev = any->Base;
  {
    std::lock_guard lock(gControllersMu);
    for (const SiteController& make : SiteControllers()) app->second->Register(make(s->rudev));
  }
  s->app = site_common::Connect(host, "rudev");
  s->acl = site_common::Connect(host, "pxq");

  gServer = std::make_unique<wefta::Server>();
  gServer->Limits.threads = 4;
  wefta::RouteFunctions routes;
  routes["/"] = [](wefta::WebContext& k) { return webapp::RootHandler(portal::GetConfig(), k); };
  routes["/test/driver"] = [](wefta::WebContext& k) { return site_common::DriverPageRoute(k); };
  wefta::SetDownloadAccessCheck(webapp::IsAccessSessionActive);
  wefta::PrepareContainer(wefta::AppContainerConfig{"127.0.0.1:0"}, *gServer, routes, wefta::Apps());
  if (auto err = gServer->Start()) throw std::runtime_error(err.Text());
  s->port = gServer->Port();
  s->base = "http://127.0.0.1:" + std::to_string(s->port);
  std::atexit([] {
    StopSite();
    Site& site = StartSite();
    std::error_code ec;
    fs::remove_all(site.root, ec);
  });
  return s;
}

}  // namespace

bool AddSiteController(SiteController make) {
  std::lock_guard lock(gControllersMu);
  SiteControllers().push_back(std::move(make));
  return true;
}

Site& StartSite() {
  static Site* site = Start();
  return *site;
}

void AddUser(const std::string& loginID, const std::string& password, const std::vector<std::string>& groups) {
  site_common::AddUser(StartSite().acl, loginID, password, groups);
}

void AddRole(const std::string& roleID, bool isPartOfAdmin) {
  Site& s = StartSite();
  auto q = s.acl->NewQuery()->From("acl_groups")->Save();
  auto err = q->Exec(toolkit::M{
      {"data", toolkit::Value(toolkit::M{{"_id", roleID}, {"id", roleID}, {"title", roleID}, {"enable", true},
                                         {"applications", toolkit::Value(toolkit::List{toolkit::Value("rud-ev")})},
                                         {"ispartofadmin", isPartOfAdmin}})}});
  q->Close();
  if (err) throw std::runtime_error(err.Text());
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
  return s.base + "/test/driver?id=" + site_common::KeepPage(browser_driver::DriverPage("/", all, waitMillis));
}

}  // namespace rudev_site
