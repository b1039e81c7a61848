/*
 * Builds the one running site of a test process and gives the tests helpers that fill its store
 * and drive its pages. Start lays out a temporary working folder, runs the registrations, adds the
 * tests' controllers and then opens the server; StartSite keeps the result, so the helpers can
 * call it first and share one Site. The user, role and rights helpers write straight to the
 * access-control database through Site::acl. The driver helpers turn sign-in data and step scripts
 * into a kept page and return its address, which RunDriver opens in Chromium.
 */
#include "rudev_site/site_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "apps/main/controllers/base_controller.h"
#include "apps/rud-ev/controllers/base/app_controller.h"
#include "apps/rud-ev/controllers/base/page_frame.h"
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
#include "wefta/output_type.h"
#include "wefta/app.h"
#include "wefta/container.h"
#include "wefta/server.h"
#include "wefta/static_files.h"
#include "wefta/web_context.h"

namespace rudev_site {

namespace fs = std::filesystem;

namespace {

// Null until Start reaches the server, and null again after StopSite. It lives outside Site so
// that the exit handler can close it without going through the site.
std::unique_ptr<wefta::Server> gServer;
// rud-ev's configuration as the site starts it; UseMail adds the mail lines.
std::string gRudevConf;
// Held both when a controller is added and while Start walks the list. It is not recursive, so a
// maker called in that walk must not call AddSiteController itself.
std::mutex gControllersMu;

std::vector<SiteController>& SiteControllers() {
  // Built on first use, so a namespace-scope initializer in another source file can add to the
  // list whatever order the files are initialized in.
  static std::vector<SiteController> list;
  return list;
}

// The fixture's probe over the retail base (/rud-ev/siteprobe/): a page in the retail layout whose
// buttons load data through the session gate, and the data routes it calls, until the application's own
// pages exist.
class SiteProbeController : public rudev::controllers::AppController {
 public:
  using AppController::AppController;
  toolkit::Value Page(wefta::WebContext& k) {
    return rudev::controllers::RenderPage(*Base, k, rudev::controllers::PageFrame{},
                                          [](toolkit::M& data) { data.Set("PageTitle", "Probe page"); });
  }
  toolkit::Value Data(wefta::WebContext& k) {
    return Base->AvoidPanic([&]() -> toolkit::Value {
      // The gate runs before anything else: with an ended session the guard is false and its own
      // answer goes back, so the text "data" is sent only for a session that passed.
      auto guard = Base->LoadBase(k);
      if (!guard) return guard.Answer;
      k.Config.OutputType = wefta::OutputJson;
      return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value(std::string("data"))));
    });
  }
  // Points the framework session at an access session that does not exist, as an expiry leaves it.
  toolkit::Value Expire(wefta::WebContext& k) {
    // This route does not call LoadBase, so the answer is a plain success and the page's script
    // goes on to the data call, which is the one that meets the ended session.
    k.Config.OutputType = wefta::OutputJson;
    k.SetSession("sessionid", toolkit::Value(std::string("gone-session")));
    return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value()));
  }
  WEFTA_CONTROLLER(SiteProbeController, rudev::controllers::AppController, (Page)(Data)(Expire))
};

// The ids "load" and "status" and the text "Loaded: " are what the driver steps look for; Data
// answers "data", so a good load reads "Loaded: data". A failure shows the error's message in the
// same element.
constexpr const char* kProbeView =
    "<section class=\"panel\" data-page-title=\"Probe page\"><h1>Probe page</h1>\n"
    "<div class=\"form-actions\"><button id=\"load\" class=\"button\" type=\"button\">Load</button>\n"
    "<button id=\"expire\" class=\"button button-quiet\" type=\"button\">Load after the end</button></div>\n"
    "<p id=\"status\" class=\"form-status\" hidden></p></section>\n"
    "<script>\n"
    "function show(p) { p.then(function (res) { RudEv.showStatus('status', 'Loaded: ' + RudEv.data(res), 'ok'); })"
    ".catch(function (e) { RudEv.showStatus('status', e.message); }); }\n"
    "document.getElementById('load').addEventListener('click', function () { show(RudEv.post('siteprobe/data')); });\n"
    "document.getElementById('expire').addEventListener('click', function () {\n"
    "  show(RudEv.post('siteprobe/expire').then(function () { return RudEv.post('siteprobe/data'); })); });\n"
    "</script>\n";

void StopSite() {
  if (gServer) gServer->Close();
  gServer.reset();
}

// The order matters: configuration, views and assets are on disk before the registrations run, and
// all controllers are registered before the container is prepared. The Site is never deleted, so
// the exit handler can still read its root.
Site* Start() {
  auto* s = new Site();
  s->root = site_common::MakeRoot();
  s->workdir = s->root + "/webapp";
  const std::string data = s->root + "/data";
  // Both applications' configurations and both test connections use this one string, so a row
  // written by a helper is in the store the pages read. With the root "/tmp/x" it is
  // "embedded:/tmp/x/data".
  const std::string host = "embedded:" + data;
  fs::create_directories(data);
  const fs::path src = fs::path(site_common::SourceDir(PXQ_SITE_SOURCE_DIR)) / "webapp" / "apps";
  const fs::path wd(s->workdir);
  site_common::Write(wd / "apps/main/conf/app.conf",
                     "port=8090\nlandingpage=/main/dashboard/index\nloginexpired=1800\nhost=" + host +
                         "\ndatabase=pxq\nAccessKey16Char=0123456789abcdef\nAppPath=" + (src / "main").string() +
                         "\n");
  // The access-control database named here is the portal's own, "pxq", which is why one user can
  // sign in through either login page. The relative folders resolve under the working folder.
  gRudevConf = "host=" + host +
                         "\ndatabase=rudev\nacldatabase=pxq\nusername=\npassword=\n"
                         "uploadPath=data/rud-ev/upload\ndownloadPath=apps/rud-ev/assets/download\n"
                         "templatePath=apps/rud-ev/assets/template\nmetricFilePath=data/rud-ev/metricfile\n"
                         "DataExtractorPath=data/rud-ev/extract\niSourcePath=data/rud-ev/isource\n"
                         "NonITOFilePath=data/rud-ev/nonito\nisUsingLDAP=false\nInsecureSkipVerify=false\n";
  site_common::Write(wd / "apps/rud-ev/conf/app.conf", gRudevConf);
  site_common::LinkTree(src / "rud-ev" / "views", wd / "apps/rud-ev/views");
  // The folder and file names follow the probe's controller and its Page handler; the file is
  // added after the linked views are in place.
  site_common::Write(wd / "apps/rud-ev/views/siteprobe/page.html", kProbeView);
  // The static file handler serves only files inside its folder, so the assets are copied.
  fs::copy(src / "rud-ev" / "assets", wd / "apps/rud-ev/assets", fs::copy_options::recursive);
  fs::create_directories(wd / "pxq");  // the shared scripts
  fs::copy(src.parent_path() / "pxq" / "assets", wd / "pxq/assets", fs::copy_options::recursive);
  // This changes the folder of the whole process, so relative paths in the tests resolve under the
  // temporary folder from here on.
  if (::chdir(s->workdir.c_str()) != 0) throw std::runtime_error("chdir failed");

  std::vector<webapp::AppRegistration> wanted;
  for (const auto& r : webapp::Registrations())
    if (r.name == "main" || r.name == "rud-ev") wanted.push_back(r);
  webapp::RunRegistrations(wanted);

  auto app = wefta::Apps().find("rud-ev");
  if (app == wefta::Apps().end()) throw std::runtime_error("rud-ev is not registered");
  // The dashboard controller serves only as the way to rud-ev's base object, which the probe and
  // the added controllers then share with it.
  auto any = std::dynamic_pointer_cast<rudev::controllers::AppController>(
      app->second->Controllers().at("dashboardcontroller"));
  s->rudev = any->Base;
  // The registration starts the nightly master-task reconciliation, which in the first local hour of a
  // day would recompute the seeded go-lives' slippage while a page shows them.
  s->rudev->StopMasterTaskRecon();
  {
    std::lock_guard lock(gControllersMu);
    app->second->Register(std::make_shared<SiteProbeController>(s->rudev));
    for (const SiteController& make : SiteControllers()) app->second->Register(make(s->rudev));
  }
  // Read after the registrations, since nothing in this function fills the data folder before
  // them.
  s->adminPassword = site_common::ReadAdminPassword(data);
  s->app = site_common::Connect(host, "rudev");
  s->acl = site_common::Connect(host, "pxq");

  gServer = std::make_unique<wefta::Server>();
  gServer->Limits.threads = 4;
  wefta::RouteFunctions routes;
  routes["/"] = [](wefta::WebContext& k) { return webapp::RootHandler(portal::GetConfig(), k); };
  // The driver page comes from the same server as the site, so it has the same origin as its frame
  // and the steps may read the frame's document and location.
  routes["/test/driver"] = [](wefta::WebContext& k) { return site_common::DriverPageRoute(k); };
  wefta::SetDownloadAccessCheck(webapp::IsAccessSessionActive);
  // Port 0 lets the system choose a free port, so test processes can run side by side. The real
  // number is known only after the server has started, which is why port and base are set last.
  wefta::PrepareContainer(wefta::AppContainerConfig{"127.0.0.1:0"}, *gServer, routes, wefta::Apps());
  if (auto err = gServer->Start()) throw std::runtime_error(err.Text());
  s->port = gServer->Port();
  s->base = "http://127.0.0.1:" + std::to_string(s->port);
  // The server is closed before the folder it works in is removed. StartSite only returns the
  // existing site here, and the error code keeps a failed removal from throwing during exit.
  std::atexit([] {
    StopSite();
    Site& site = StartSite();
    std::error_code ec;
    fs::remove_all(site.root, ec);
  });
  return s;
}

}  // namespace

// Returns true so that the call can initialize a namespace-scope constant. The list is read once,
// in Start, so a controller added later is not served.
bool AddSiteController(SiteController make) {
  std::lock_guard lock(gControllersMu);
  SiteControllers().push_back(std::move(make));
  return true;
}

Site& StartSite() {
  // The language runs this initializer once even with several threads calling. If Start throws,
  // the static stays unset and the next call runs Start again.
  static Site* site = Start();
  return *site;
}

void AddUser(const std::string& loginID, const std::string& password, const std::vector<std::string>& groups,
             const std::string& email) {
  Site& s = StartSite();
  site_common::AddUser(s.acl, loginID, password, groups);
  if (email.empty()) return;
  // The address is a second write that finds the row by login id, so it must follow the call that
  // stores the user.
  auto q = s.acl->NewQuery()->From("acl_users")->Where(dalven::Eq("loginid", loginID))->Update();
  auto err = q->Exec(toolkit::M{{"data", toolkit::Value(toolkit::M{{"email", email}})}});
  q->Close();
  if (err) throw std::runtime_error(err.Text());
}

void AddGroup(const std::string& roleID, bool isPartOfAdmin) {
  Site& s = StartSite();
  auto q = s.acl->NewQuery()->From("acl_groups")->Save();
  auto err = q->Exec(toolkit::M{
      {"data", toolkit::Value(toolkit::M{{"_id", roleID}, {"id", roleID}, {"title", roleID}, {"enable", true},
                                         {"applications", toolkit::Value(toolkit::List{toolkit::Value("rud-ev")})},
                                         {"ispartofadmin", isPartOfAdmin}})}});
  q->Close();
  if (err) throw std::runtime_error(err.Text());
}

void AddRights(const std::string& roleID, const std::vector<std::string>& accessIDs, const std::string& url) {
  Site& s = StartSite();
  toolkit::M scope;
  // "owned" is set here too, while the seeded RB_ADMIN rows leave it false; a test that needs
  // lists not narrowed to owned initiatives should keep this in mind.
  for (const char* flag : {"create", "read", "update", "delete", "owned", "curtain", "upload"}) scope.Set(flag, true);
  scope.Set("masked", false);
  for (const std::string& accessID : accessIDs) {
    // Each inserted row gets a new _id, so an insert alone would leave two rows for the same role
    // and access id when a test grants it twice.
    auto del = s.acl->NewQuery()
                   ->From("acl_accessibility")
                   ->Where(dalven::Eq("roleid", roleID), dalven::Eq("accessid", accessID))
                   ->Delete();
    auto derr = del->Exec(toolkit::M());
    del->Close();
    if (derr) throw std::runtime_error(derr.Text());
    toolkit::M row{{"_id", toolkit::Value(toolkit::ObjectId::New())}, {"roleid", roleID}, {"accessid", accessID},
                   {"title", accessID}, {"url", url}, {"allowstatus", true}, {"global", scope},
                   {"region", scope}, {"country", scope}};
    auto ins = s.acl->NewQuery()->From("acl_accessibility")->Insert();
    auto ierr = ins->Exec(toolkit::M{{"data", toolkit::Value(row)}});
    ins->Close();
    if (ierr) throw std::runtime_error(ierr.Text());
  }
}

void AddRetailUser(const std::string& loginID, const std::string& password, const std::string& roleID,
                   const std::vector<std::string>& accessIDs, const std::string& email) {
  AddGroup(roleID);
  AddRights(roleID, accessIDs);
  AddUser(loginID, password, {roleID}, email);
}

void UseMail(const std::string& hostSetting, const std::string& sender, const std::string& password,
             const std::string& caFile) {
  Site& s = StartSite();
  // The file is written anew from the starting text, so a second call replaces the earlier mail
  // lines instead of adding to them.
  site_common::Write(fs::path(s.workdir) / "apps/rud-ev/conf/app.conf",
                     gRudevConf + "mailHost=" + hostSetting + "\nmailSender=" + sender + "\nmailPassword=" +
                         password + "\nmailCAFile=" + caFile + "\nappBaseUrl=" + s.base + "/rud-ev\n");
}

std::string DriverURL(const std::string& loginID, const std::string& password, const std::string& startPath,
                      const std::vector<std::string>& steps, int waitMillis, SignIn way) {
  Site& s = StartSite();
  const std::string form = way == SignIn::Portal ? "/main/auth/login" : "/rud-ev/acluser/default";
  // These steps run before the caller's. The first fills in the login form, the second waits until
  // the frame has left it, marks the document with "data-left" and goes to startPath, and the
  // third waits for a document without the mark. The path alone would not do: if sign-in already
  // lands on "/main/dashboard/index" and that is also startPath, only the missing mark shows that
  // the page was loaded again. Quote turns the login, password and path into script strings.
  std::vector<std::string> all = {
      "{what: 'the login form of " + form + "', wait: function (d, w) { return w.location.pathname === '" + form +
          "' && d.getElementById('username') && d.getElementById('login-submit'); }, act: function (d) { "
          "d.getElementById('username').value = " + toolkit::Quote(loginID) + "; d.getElementById('password').value = " +
          toolkit::Quote(password) + "; d.getElementById('login-submit').click(); }}",
      "{what: 'signed in', wait: function (d, w) { return w.location.pathname !== '" + form + "' && "
      "w.location.pathname !== '/'; }, act: function (d, w) { d.documentElement.setAttribute('data-left', '1'); "
      "w.location.href = " + toolkit::Quote(startPath) + "; }}",
      "{what: 'open " + startPath + "', wait: function (d) { return !d.documentElement.hasAttribute('data-left'); }}",
  };
  all.insert(all.end(), steps.begin(), steps.end());
  // The portal way begins at "/" and relies on the root route to reach the login form; the retail
  // way opens its form directly.
  return s.base + "/test/driver?id=" +
         site_common::KeepPage(browser_driver::DriverPage(way == SignIn::Portal ? "/" : form, all, waitMillis));
}

std::string PageURL(const std::string& startPath, const std::vector<std::string>& steps, int waitMillis) {
  Site& s = StartSite();
  // With no sign-in steps in front, the caller's first step meets the first document the frame
  // loads.
  return s.base + "/test/driver?id=" + site_common::KeepPage(browser_driver::DriverPage(startPath, steps, waitMillis));
}

std::string RunDriver(const std::string& loginID, const std::string& password, const std::string& startPath,
                      const std::vector<std::string>& steps, int waitMillis, SignIn way) {
  return browser_driver::RunChromium(DriverURL(loginID, password, startPath, steps, waitMillis, way), "--dump-dom");
}

}  // namespace rudev_site
