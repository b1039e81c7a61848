#include "rudev_controllers/fixture.h"

#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>

#include "acl/v1/acl.h"
#include "acl/v2/acl.h"
#include "apps/rud-ev/controllers/base/app_controller.h"
#include "apps/rud-ev/webext/registration.h"
#include "apps/rud-ev/webext/startup_jobs.h"
#include "apps/shared/store_reads.h"
#include "dalven/cursor.h"
#include "docstore/store.h"
#include "docstore/wire_server.h"
#include "dalven/query.h"
#include "toolkit/convert.h"
#include "toolkit/json.h"
#include "toolkit/log_engine.h"
#include "toolkit/object_id.h"
#include "webapp/access_session.h"
#include "webapp/body_limits.h"
#include "wefta/app.h"
#include "wefta/container.h"
#include "wefta/http.h"
#include "wefta/output_type.h"
#include "wefta/router.h"
#include "wefta/server.h"
#include "wefta/static_files.h"
#include "wefta/web_context.h"

namespace rudev_controllers_test {

using rudev::controllers::AppController;
using rudev::controllers::BaseController;
using toolkit::M;
using toolkit::Value;

namespace {

// PBKDF2 with one iteration of "password" and the salt "salt": a stored hash that is quick to check.
const char* kQuickHashOfPassword =
    "pbkdf2-sha256$1$73616c74$120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b";

std::atomic<int64_t> gClock{1800000000};  // 2027-01-15 08:00:00 UTC
std::string gFolder;
std::string gFirstWorkingFolder;
// Set from PXQ_TEST_SERVER_FOLDER: a folder the fixture keeps, so that a second process can start again
// on the store a first one left (the kill loops); its registration then runs the start-up steps that
// finish or undo cut units of writes, finish the change logs of cut initiative saves and make the
// roll-ups cut metric processings owed, and the fixture's rows are saved over what is there.
bool gKeptFolder = false;
// The wire front of PXQ_TEST_STORE_WIRE and its store, stopped once the connections are closed.
std::shared_ptr<docstore::Store> gWireStore;
std::unique_ptr<docstore::WireServer> gWireFront;
std::string gRegistrationOutput;
wefta::Server* gServer = nullptr;
std::shared_ptr<toolkit::LogEngine> gServerLog;
int gPort = 0;

std::mutex gSuiteMu;
std::vector<SuiteController>& SuiteControllers() {
  static std::vector<SuiteController> list;
  return list;
}

// A controller of rud-ev with the handlers the fixture drives, over the one shared base.
class ProbeController : public AppController {
 public:
  using AppController::AppController;

  // The portal's login, as far as rud-ev reads it.
  Value Login(wefta::WebContext& k) { return SignIn(k, false); }
  // rud-ev's own login: the same and the application's prefix.
  Value RetailLogin(wefta::WebContext& k) { return SignIn(k, true); }
  Value SetValue(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    k.SetSession(k.Query("k"), Value(k.Query("v")));
    return Value(true);
  }
  Value SetJson(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    auto [v, err] = toolkit::ParseJson(k.Query("v"));
    if (err) return Value(err.Text());
    k.SetSession(k.Query("k"), v);
    return Value(true);
  }
  Value Read(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    return Value(toolkit::ToString(k.Session(k.Query("k"), Value(""))));
  }

 private:
  Value SignIn(wefta::WebContext& k, bool retail) {
    k.Config.OutputType = wefta::OutputJson;
    const std::string login = k.Query("user");
    auto [sid, info, err] = acl::v2::Login(login, "password", false, "", "", "", "", {}, "", "", "", "", false, "",
                                           {}, false);
    if (err) return M{{"Error", err.Text()}};
    acl::v2::User u;
    if (auto ferr = acl::v2::FindUserByLoginID(u, login)) return M{{"Error", ferr.Text()}};
    k.SetSession("sessionid", Value(sid));
    k.SetSession("userid", Value(u.ID));
    k.SetSession("username", Value(login));
    k.SetSession("group", Value(u.Groups));
    if (retail) k.SetSession("prefix", Value(std::string("rud-ev")));
    return M{{"Error", ""}};
  }

 public:
  WEFTA_CONTROLLER(ProbeController, AppController, (Login)(RetailLogin)(SetValue)(SetJson)(Read))
};

class RudevServerEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { ServerTest::Shutdown(); }
};

void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
}

M Flags(bool on) { return M{{"read", on}}; }

}  // namespace

bool AddSuiteController(SuiteController make) {
  std::lock_guard lock(gSuiteMu);
  SuiteControllers().push_back(std::move(make));
  return true;
}

std::shared_ptr<BaseController> ServerTest::base_;
dalven::ConnectionPtr ServerTest::acl_;

std::vector<std::string> ServerTest::RoutePatterns() { return gServer->Mux().Patterns(); }

void ServerTest::SetUploadBodyLimit(uint64_t bytes) {
  gServer->Limits.bodyLimit = std::max<uint64_t>(gServer->Limits.bodyLimit, bytes);
  gServer->Limits.inFlightBodyLimit = std::max<uint64_t>(gServer->Limits.inFlightBodyLimit, bytes);
}

void ServerTest::Shutdown() {
  delete gServer;
  gServer = nullptr;
  gServerLog.reset();
  acl::v2::SetClock(nullptr);
  acl::v1::SetClock(nullptr);
  if (acl_) acl_->Close();
  acl_.reset();
  if (base_) {
    if (base_->Ctx && base_->Ctx->Connection) base_->Ctx->Connection->Close();
    if (base_->AclCtx && base_->AclCtx->Connection) base_->AclCtx->Connection->Close();
  }
  base_.reset();
  gWireFront.reset();
  gWireStore.reset();
  wefta::Apps().clear();
  std::error_code ec;
  if (!gFirstWorkingFolder.empty()) std::filesystem::current_path(gFirstWorkingFolder, ec);
  if (!gFolder.empty() && !gKeptFolder) std::filesystem::remove_all(gFolder, ec);
  gFolder.clear();
}

// One registration per process: it fixes the access control's settings for the whole process.
void ServerTest::SetUpTestSuite() {
  if (gServer) return;
  ::testing::AddGlobalTestEnvironment(new RudevServerEnvironment());
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  if (const char* kept = std::getenv("PXQ_TEST_SERVER_FOLDER"); kept && *kept) {
    gKeptFolder = true;
    gFolder = kept;
    std::filesystem::create_directories(gFolder);
  } else {
    std::string tmpl = (std::filesystem::temp_directory_path() / "rudev-controllers-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    gFolder = tmpl;
  }
  gFirstWorkingFolder = std::filesystem::current_path().string();
  // The application's folders are relative to the working folder, as in the shipped configuration.
  std::filesystem::current_path(gFolder);
  namespace fs = std::filesystem;
  // The repository's views and the application's own look, as the shipped working folder holds them.
  const fs::path source = fs::path(PXQ_FIXTURE_SOURCE_DIR) / "webapp/apps/rud-ev";
  fs::create_directories(fs::path(gFolder) / "apps/rud-ev/assets");
  const auto copying = fs::copy_options::recursive | fs::copy_options::overwrite_existing;
  fs::copy(source / "views", fs::path(gFolder) / "apps/rud-ev/views", copying);
  fs::copy(source / "assets/shared", fs::path(gFolder) / "apps/rud-ev/assets/shared", copying);
  // The probe's "render" page: the frame with every include file of the application. Written here, not by
  // the suite that checks it, so that a sweep over every route finds it whichever suites run first.
  fs::create_directories(fs::path(gFolder) / "apps/rud-ev/views/baseprobe");
  std::ofstream(fs::path(gFolder) / "apps/rud-ev/views/baseprobe/render.html")
      << "{{template \"metric-upload.html\" .}}{{template \"clarity-upload.html\" .}}{{template \"dashboard/search.html\" .}}"
         "{{template \"dashboard/scorecard_new_partial.html\" .}}{{template \"dashboard/scorecard_new_bm.html\" .}}"
         "{{template \"dashboard/scorecard_new_metric_drivers.html\" .}}"
         "<section data-page-title=\"Probe page\"><h1>Probe page</h1><p>the probe's content</p></section>\n"
         "{{template \"initiativemaster/staticpage.html\" .}}"
         "{{template \"dashboard/summarybusinessdriver.html\" .}}"
         "{{template \"countryanalysis/analysis.html\" .}}"
         "{{template \"notification.html\" .}}";
  std::string host = "embedded:" + gFolder + "/store";
  // PXQ_TEST_STORE_WIRE: the server reaches the store through its wire front on a loopback port, as it
  // would a standalone MongoDB server (no transactions).
  if (const char* wire = std::getenv("PXQ_TEST_STORE_WIRE"); wire && *wire) {
    auto [store, serr] = docstore::Store::Open(gFolder + "/store");
    if (serr) throw std::runtime_error(serr.Text());
    auto [front, werr] = docstore::WireServer::Start(store);
    if (werr) throw std::runtime_error(werr.Text());
    gWireStore = store;
    gWireFront = std::move(front);
    host = "mongodb://127.0.0.1:" + std::to_string(gWireFront->Port());
  }
  WriteText(fs::path(gFolder) / "apps/rud-ev/conf/app.conf",
            "host=" + host +
                "\ndatabase=rudev\nacldatabase=pxq\nusername=\npassword=\n"
                "uploadPath=data/rud-ev/upload\ndownloadPath=apps/rud-ev/assets/download\n"
                "templatePath=apps/rud-ev/assets/template\nmetricFilePath=data/rud-ev/metricfile\n"
                "DataExtractorPath=data/rud-ev/extract\niSourcePath=data/rud-ev/isource\n"
                "NonITOFilePath=data/rud-ev/nonito\nisUsingLDAP=false\nInsecureSkipVerify=false\n"
                "appBaseUrl=http://localhost/rud-ev\nuploadMaxBytes=33554432\n");

  std::shared_ptr<wefta::App> app;
  {
    Capture out(1), err(2);
    std::vector<rudev::webext::StartupJob> jobs;
    if (gKeptFolder) {
      jobs.push_back({"store units", "ERROR [STORE UNITS] ", rudev::webext::FinishCutStoreUnits});
      jobs.push_back({"initiative change logs", "ERROR [INITIATIVE AUDIT] ", rudev::webext::FinishCutInitiativeSaves});
      jobs.push_back({"metric roll-ups", "ERROR [METRIC ROLL-UP] ", rudev::webext::FinishOwedMetricRollups});
    }
    app = rudev::webext::Register(rudev::webext::RegistrationSetup{gFolder, jobs});
    gRegistrationOutput = out.Stop() + err.Stop();
  }
  if (!app) throw std::runtime_error("the registration gave no App: " + gRegistrationOutput);
  // The suite's probes, added below, stand outside the application's gate.
  http_test_client::GateOnlyTheControllersRegistered(*app);
  auto any = std::dynamic_pointer_cast<AppController>(app->Controllers().at("dashboardcontroller"));
  base_ = any->Base;
  // The registration starts the nightly master-task reconciliation, which in the first local hour of a
  // day would recompute the seeded tasks' slippage under the suites' feet; the suites that test it start
  // their own.
  base_->StopMasterTaskRecon();
  app->Register(std::make_shared<ProbeController>(base_));
  {
    std::lock_guard lock(gSuiteMu);
    for (const SuiteController& make : SuiteControllers()) app->Register(make(base_));
  }

  auto [conn, cerr] = dalven::NewConnection("mongo", dalven::ConnectionInfo{host, "pxq", "", "", M()});
  if (cerr) throw std::runtime_error(cerr.Text());
  if (auto err = conn->Connect()) throw std::runtime_error(err.Text());
  acl_ = conn;

  AddRole("RB_USER", {"rud-ev"}, false);
  AddRole("RB_ADMIN", {"rud-ev"}, true);
  AddRole("CB_ANALYST", {"web-cb"}, true);
  AddRole("SS_DUV", {"duv-ev"}, true);
  AddAccount("ann", {"RB_USER"});
  AddAccount("ada", {"RB_ADMIN"});
  AddAccount("cid", {"CB_ANALYST"});
  AddAccount("dov", {"SS_DUV"});
  AddAccount("eve", {});
  AddRights("RB_USER", "RBDASH", "/dashboard/default", Flags(true), Flags(false), Flags(false));

  // The server's log goes to a file of the folder.
  auto [log, lerr] = toolkit::NewLog(false, true, gFolder, "server_$LOGTYPE.log", "");
  if (lerr) throw std::runtime_error(lerr.Text());
  gServerLog = log;
  gServer = new wefta::Server();
  gServer->SetLog(log);
  gServer->Limits.threads = 2;
  // The program entry's limits and its download login test over an empty portal configuration.
  webapp::ApplyBodyLimits(M(), *gServer);
  wefta::SetDownloadAccessCheck(webapp::IsAccessSessionActive);
  wefta::PrepareContainer({"127.0.0.1:0"}, *gServer, {}, wefta::Apps());
  if (auto serr = gServer->Start()) throw std::runtime_error(serr.Text());
  gPort = gServer->Port();
}

void ServerTest::SetUp() {
  acl::v2::SetClock([] { return toolkit::Time::Unix(gClock.load()); });
  acl::v1::SetClock([] { return toolkit::Time::Unix(gClock.load()); });
  ASSERT_FALSE(acl::v2::SetDb(base_->AclCtx->Connection));
  // The portal gives the first version its database in the program; here the fixture's own connection
  // (outside the store seam, so injected failures reach only the application's reads).
  ASSERT_FALSE(acl::v1::SetDb(acl_));
}

void ServerTest::TearDown() {
  acl::v2::SetClock(nullptr);
  acl::v1::SetClock(nullptr);
}

Browser ServerTest::Login(const std::string& loginID) {
  Browser b;
  Answer a = Get(b, "/rud-ev/probe/login?user=" + loginID);
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.json.AsM().GetString("Error"), "") << loginID << ": " << a.body;
  return b;
}

Browser ServerTest::RetailLogin(const std::string& loginID) {
  Browser b;
  Answer a = Get(b, "/rud-ev/probe/retaillogin?user=" + loginID);
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.json.AsM().GetString("Error"), "") << loginID << ": " << a.body;
  return b;
}

Answer ServerTest::Get(Browser& b, const std::string& target) {
  return http_test_client::Exchange(b, gPort, "GET", target, "");
}

Answer ServerTest::Post(Browser& b, const std::string& target, const std::string& body,
                        const std::string& contentType) {
  return http_test_client::Exchange(b, gPort, "POST", target, body, contentType);
}

Answer ServerTest::PostMultipart(Browser& b, const std::string& target, const http_test_client::Form& form) {
  return http_test_client::PostMultipart(b, gPort, target, form);
}

void ServerTest::SetSession(Browser& b, const std::string& key, const std::string& value) {
  Answer a = Get(b, "/rud-ev/probe/setvalue?k=" + key + "&v=" + wefta::PathEscape(value));
  EXPECT_EQ(a.status, 200);
}

void ServerTest::SetSessionJson(Browser& b, const std::string& key, const std::string& json) {
  Answer a = Get(b, "/rud-ev/probe/setjson?k=" + key + "&v=" + wefta::PathEscape(json));
  EXPECT_EQ(a.status, 200);
  EXPECT_TRUE(a.json.Kind() == toolkit::Kind::Bool && a.json.Bool()) << a.body;
}

std::string ServerTest::SessionValue(Browser& b, const std::string& key) {
  Answer a = Get(b, "/rud-ev/probe/read?k=" + key);
  return a.json.IsString() ? a.json.Str() : std::string("<not a text>");
}

void ServerTest::SetClockTo(int64_t unixSeconds) { gClock = unixSeconds; }

void ServerTest::Advance(int64_t seconds) { gClock += seconds; }

int64_t ServerTest::ClockNow() { return gClock.load(); }

int ServerTest::Port() { return gPort; }

std::string ServerTest::Folder() { return gFolder; }

const std::string& ServerTest::RegistrationOutput() { return gRegistrationOutput; }

std::string ServerTest::ServerLogText() {
  gServerLog->Flush();
  std::ifstream in(gFolder + "/server_INFO.log", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void ServerTest::AddAccount(const std::string& loginID, const std::vector<std::string>& groups) {
  toolkit::List g(groups.begin(), groups.end());
  InsertAcl("acl_users", M{{"_id", "u-" + loginID}, {"id", "u-" + loginID}, {"loginid", loginID},
                           {"password", kQuickHashOfPassword}, {"enable", true}, {"logintype", 0},
                           {"groups", Value(g)}});
}

void ServerTest::AddRole(const std::string& id, const std::vector<std::string>& applications, bool partOfAdmin) {
  toolkit::List apps(applications.begin(), applications.end());
  InsertAcl("acl_groups", M{{"_id", id}, {"id", id}, {"title", id + " title"}, {"enable", true},
                            {"applications", Value(apps)}, {"ispartofadmin", partOfAdmin}});
}

void ServerTest::AddRights(const std::string& role, const std::string& accessID, const std::string& url,
                           const M& global, const M& region, const M& country, bool allowStatus) {
  InsertAcl("acl_accessibility", M{{"_id", Value(toolkit::ObjectId::New())}, {"roleid", role},
                                   {"accessid", accessID}, {"url", url}, {"allowstatus", allowStatus},
                                   {"global", Value(global)}, {"region", Value(region)},
                                   {"country", Value(country)}});
}

void ServerTest::ClearRights() {
  auto q = acl_->NewQuery()->From("acl_accessibility")->Delete();
  if (auto err = q->Exec()) throw std::runtime_error(err.Text());
  q->Close();
}

namespace {
void InsertInto(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  // On a kept folder the row may be there from the process before: it is saved over.
  auto q = gKeptFolder ? conn->NewQuery()->From(table)->Save() : conn->NewQuery()->From(table)->Insert();
  auto err = q->Exec(M{{"data", Value(doc)}});
  q->Close();
  if (err) throw std::runtime_error(err.Text());
}
}  // namespace

void ServerTest::InsertAcl(const std::string& table, const M& doc) { InsertInto(acl_, table, doc); }

void ServerTest::InsertApp(const std::string& table, const M& doc) { InsertInto(base_->Ctx->Connection, table, doc); }

std::vector<M> ServerTest::AclRows(const std::string& table) {
  auto [rows, err] = appshared::ReadAll(acl_, table);
  return rows;
}

std::vector<M> ServerTest::AppRows(const std::string& table) {
  auto [rows, err] = appshared::ReadAll(base_->Ctx->Connection, table);
  return rows;
}

namespace {
constexpr const char* kProbeViewOpen = "<script id=\"view-data\" type=\"application/json\">";
}  // namespace

toolkit::Value ProbeWritten(wefta::WebContext& k, toolkit::Value v) {
  if (v.IsMap()) {
    toolkit::M data = v.AsM();
    toolkit::List includes;
    for (const auto& f : k.Config.Includes()) includes.emplace_back(f);
    data.Set("__includes", toolkit::Value(includes));
    v = toolkit::Value(data);
  }
  k.Config.LayoutTemplate = "";
  k.Config.IncludeFiles = {};
  k.Config.IncludeList.reset();
  return v;
}

void WriteProbeViews(const std::string& controller, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    const std::filesystem::path view = std::filesystem::path(gFolder) / "apps/rud-ev/views" / controller / (name + ".html");
    std::filesystem::create_directories(view.parent_path());
    std::ofstream(view) << kProbeViewOpen << "{{.}}</script>";
  }
}

ScopedTimeZone::ScopedTimeZone(const std::string& zone) {
  const char* before = std::getenv("TZ");
  had_ = before != nullptr;
  saved_ = before ? before : "";
  ::setenv("TZ", zone.c_str(), 1);
  ::tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
  if (had_)
    ::setenv("TZ", saved_.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

toolkit::Value ProbeViewData(const Answer& a) {
  const std::string open = kProbeViewOpen;
  const size_t from = a.body.find(open);
  const size_t to = a.body.rfind("</script>");
  if (from == std::string::npos || to == std::string::npos || to < from + open.size()) return toolkit::Value();
  auto [v, err] = toolkit::ParseJson(a.body.substr(from + open.size(), to - from - open.size()));
  return err ? toolkit::Value() : v;
}

}  // namespace rudev_controllers_test
