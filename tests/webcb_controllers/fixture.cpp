/*
 * Runs one web-cb server per process for the controller suites and lets tests drive it over
 * loopback HTTP. SetUpTestSuite builds the temporary folder, registers the application, seeds
 * accounts and starts the server; later suites reuse what it left in the file's globals and in
 * base_ and acl_. A test's helper such as SetSession sends a request to a probe route, whose
 * handler changes the session or calls the shared base, and reads the JSON that comes back. SetUp
 * must run before each test, because it points the access control at the server's database and at
 * the injected clock. Shutdown undoes everything once, after the last test.
 */
#include "apps/web-cb/helper/log.h"
#include "webcb_controllers/fixture.h"

#include "wefta/router.h"

#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "acl/v2/acl.h"
#include "apps/shared/avoid_panic.h"
#include "apps/shared/store_reads.h"
#include "apps/web-cb/controllers/base/app_controller.h"
#include "apps/web-cb/helper/helper.h"
#include "apps/web-cb/models/access.h"
#include "apps/web-cb/webext/registration.h"
#include "dalven/cursor.h"
#include "dalven/query.h"
#include "toolkit/convert.h"
#include "toolkit/log_engine.h"
#include "webapp/access_session.h"
#include "webapp/body_limits.h"
#include "wefta/app.h"
#include "wefta/container.h"
#include "wefta/http.h"
#include "wefta/output_type.h"
#include "wefta/server.h"
#include "wefta/static_files.h"
#include "wefta/web_context.h"

namespace webcb_controllers_test {

using toolkit::M;
using toolkit::Value;
using webcb::controllers::AppController;
using webcb::controllers::BaseController;
using webcb::controllers::Right;

namespace {

// PBKDF2 with one iteration of "password" and the salt "salt": a stored hash that is quick to check.
const char* kQuickHashOfPassword =
    "pbkdf2-sha256$1$73616c74$120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b";

// Atomic because the test's thread moves it while server threads may read it through the lambda
// that SetUp installs. SetUp does not reset the value, so a moved clock carries over into the next
// test.
std::atomic<int64_t> gWebcbClock{1800000000};  // 2027-01-15 08:00:00 UTC
std::string gWebcbFolder;
// Both folder names stay empty until SetUpTestSuite fills them; Shutdown tests for that before it
// changes folder or removes anything.
std::string gFirstWorkingFolder;
std::string gRegistrationOutput;
wefta::Server* gWebcbServer = nullptr;
std::shared_ptr<toolkit::LogEngine> gServerLog;
int gWebcbPort = 0;

// Any other name, the empty one of a missing "right" parameter included, falls through to Read, so
// a misspelt right in a test asks for Read and does not fail here.
Right ProbeRightOf(const std::string& name) {
  if (name == "create") return Right::Create;
  if (name == "update") return Right::Update;
  if (name == "delete") return Right::Delete;
  if (name == "upload") return Right::Upload;
  return Right::Read;
}

// A controller of web-cb with the handlers the suites drive, over the one shared base.
class ProbeController : public AppController {
 public:
  using AppController::AppController;

  // The portal's login, as far as web-cb reads it.
  Value Login(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    const std::string login = k.Query("user");
    // The password is fixed, so only accounts stored with the matching hash, as AddAccount does,
    // can sign in here. An error travels in the "Error" field of the JSON, which ServerTest::Login
    // checks apart from the status.
    auto [sid, info, err] = acl::v2::Login(login, "password", false, "", "", "", "", {}, "", "", "", "", false, "",
                                           {}, false);
    if (err) return M{{"Error", err.Text()}};
    acl::v2::User u;
    // The user is read again for its groups. Both early returns come before the first SetSession,
    // so a failed sign-in leaves the session's three keys as they were.
    if (auto ferr = acl::v2::FindUserByLoginID(u, login)) return M{{"Error", ferr.Text()}};
    k.SetSession("sessionid", Value(sid));
    k.SetSession("username", Value(login));
    k.SetSession("group", Value(u.Groups));
    return M{{"Error", ""}};
  }
  Value SetValue(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    k.SetSession(k.Query("k"), Value(k.Query("v")));
    return Value(true);
  }
  // The stored value itself as JSON (null when missing); times as their JSON text.
  Value Stored(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    return k.SessionStored(k.Query("k"));
  }
  Value SetFlag(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    // Only the exact text "true" stores true; "TRUE", "1" or a missing "v" stores false.
    k.SetSession(k.Query("k"), Value(k.Query("v") == "true"));
    return Value(true);
  }
  Value Read(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    // The default "" and ToString make the answer a JSON string, whatever type is stored; Stored
    // is the handler that keeps the type visible.
    return Value(toolkit::ToString(k.Session(k.Query("k"), Value(""))));
  }
  // A page handler behind the session gate.
  Value Page(wefta::WebContext& k) {
    return appshared::AvoidPanic([&]() -> Value {
      // The gate runs before the output type is set to JSON, so a refusal leaves with the output
      // type the gate chose, which a redirect needs. Data and Upload set JSON before they return
      // the refusal.
      auto guard = Base->LoadBase(k);
      if (!guard) return guard.Answer;
      k.Config.OutputType = wefta::OutputJson;
      return Value(Base->SetResultInfo(false, "", Value(std::string("page"))));
    });
  }
  // A data handler behind the data gate (no redirect); a posted body is counted.
  Value Data(wefta::WebContext& k) {
    return appshared::AvoidPanic([&]() -> Value {
      auto guard = Base->LoadBaseAjaxServ(k);
      k.Config.OutputType = wefta::OutputJson;
      if (!guard) return guard.Answer;
      // Counts the raw bytes of the body, not its parsed fields: posting "{}" gives 2, and a
      // context without a request gives 0.
      const int64_t bytes = k.Request ? static_cast<int64_t>(k.Request->Body.size()) : 0;
      return Value(Base->SetResultInfo(false, "", Value(bytes)));
    });
  }
  // The rights gate of an access id ("access") for one right ("right"), and an audit row once it passed.
  Value Gate(wefta::WebContext& k) {
    return appshared::AvoidPanic([&]() -> Value {
      auto guard = Base->LoadBase(k);
      if (!guard) return guard.Answer;
      k.Config.OutputType = wefta::OutputJson;
      // The session gate has to pass first, then the right. The audit row is written after both,
      // so a test can take a missing row as proof that the call was refused.
      auto gate = Base->RequireRight(k, k.Query("access"), ProbeRightOf(k.Query("right")));
      if (!gate) return gate.Answer;
      Base->Action(k, "Probe", "Save", "probe", "old", "new", "probe", k.Query("source"));
      return Value(Base->SetResultInfo(false, "", Value(std::string("passed"))));
    });
  }
  // The file of the form field "file" stored in the upload folder by web-cb's upload helper.
  Value Upload(wefta::WebContext& k) {
    return appshared::AvoidPanic([&]() -> Value {
      auto guard = Base->LoadBaseAjaxServ(k);
      k.Config.OutputType = wefta::OutputJson;
      if (!guard) return guard.Answer;
      auto [err, name] = webcb::helper::UploadHandler(k, "file", Base->UploadPath, 0);
      if (err) return Value(Base->ErrorResultInfo(err.Text()));
      return Value(Base->SetResultInfo(false, "", Value(name)));
    });
  }

  // One store operation through one of the base's contexts, no gate: "op" read (every document of
  // "table", counted) or insert (one document {"n": n}), "via" ctx (the application's database) or acl
  // (the access control's). The store's error is the envelope's message.
  Value Seam(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    // Anything but "acl" picks the application's database; in the same way, any "op" but "insert"
    // reads.
    const auto& ctx = k.Query("via") == "acl" ? Base->AclCtx : Base->Ctx;
    const std::string table = k.Query("table");
    if (k.Query("op") == "insert") {
      auto q = ctx->Connection->NewQuery()->From(table)->Insert();
      toolkit::Error err = q->Exec(M{{"data", Value(M{{"n", k.Query("n")}})}});
      // Closed before the error is looked at, so that the query is released on the failing path
      // too.
      q->Close();
      if (err) return Value(Base->ErrorResultInfo(err.Text()));
      return Value(Base->SetResultInfo(false, "", Value(std::string("inserted"))));
    }
    auto [rows, err] = appshared::ReadAll(ctx->Connection, table);
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", Value(static_cast<int64_t>(rows.size()))));
  }

  // The handlers above are listed by name; the client helpers call them in lower case under
  // /web-cb/probe/, for example SetValue as /web-cb/probe/setvalue.
  WEFTA_CONTROLLER(ProbeController, AppController, (Login)(SetValue)(Stored)(SetFlag)(Read)(Page)(Data)(Gate)(Upload)(Seam))
};

// GoogleTest owns the registered environment and calls its TearDown once after all suites, which a
// fixture's TearDownTestSuite could not do, as that runs after each suite.
class WebcbServerEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { ServerTest::Shutdown(); }
};

// Creates the missing parent folders first, and writes in binary mode so that the bytes on disk
// equal the text given. An existing file is replaced.
void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
}

}  // namespace

// Both are null until SetUpTestSuite has run: base_ is the base taken from the application's
// dashboard controller, acl_ the fixture's own connection.
std::shared_ptr<BaseController> ServerTest::base_;
dalven::ConnectionPtr ServerTest::acl_;

std::vector<std::string> ServerTest::RoutePatterns() { return gWebcbServer->Mux().Patterns(); }

// The order matters: the server goes first, so that no request still uses the connections closed
// below. Each step tolerates what is already null or empty, so a second call, or one after a start
// that broke off, does no harm.
void ServerTest::Shutdown() {
  delete gWebcbServer;
  gWebcbServer = nullptr;
  gServerLog.reset();
  acl::v2::SetClock(nullptr);
  if (acl_) acl_->Close();
  acl_.reset();
  if (base_) {
    if (base_->Ctx && base_->Ctx->Connection) base_->Ctx->Connection->Close();
    if (base_->AclCtx && base_->AclCtx->Connection) base_->AclCtx->Connection->Close();
  }
  base_.reset();
  wefta::Apps().clear();
  std::error_code ec;
  // The process leaves the temporary folder before it is removed. With the error code passed,
  // neither call throws on a file system error; remove_all deletes the link to the views, not the
  // views it points to.
  if (!gFirstWorkingFolder.empty()) std::filesystem::current_path(gFirstWorkingFolder, ec);
  if (!gWebcbFolder.empty()) std::filesystem::remove_all(gWebcbFolder, ec);
  gWebcbFolder.clear();
}

// One registration per process: it fixes the access control's settings for the whole process.
void ServerTest::SetUpTestSuite() {
  // GoogleTest calls this for every suite that uses the fixture, and StartOnce calls it too. The
  // pointer is set only near the end, so it also marks that registration and seeding went through.
  if (gWebcbServer) return;
  ::testing::AddGlobalTestEnvironment(new WebcbServerEnvironment());
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  std::string tmpl = (std::filesystem::temp_directory_path() / "webcb-controllers-XXXXXX").string();
  // mkdtemp replaces the six X in place, so tmpl holds the real folder name only after this call.
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  gWebcbFolder = tmpl;
  // Must be read before the working folder changes on the next step, or Shutdown would return to
  // the folder it is about to remove.
  gFirstWorkingFolder = std::filesystem::current_path().string();
  // The application's folders are relative to the working folder, as in the shipped configuration.
  std::filesystem::current_path(gWebcbFolder);
  WriteText(std::filesystem::path(gWebcbFolder) / "apps/web-cb/assets/download" / kDownloadFile, kDownloadContent);
  WriteText(std::filesystem::path(gWebcbFolder) / "apps/web-cb/assets/css/site.css", "body{}\n");
  std::filesystem::create_directories(std::filesystem::path(gWebcbFolder) / "data/web-cb/upload");
  // The repository's views (the login page renders one), when the run names the repository.
  if (const char* source = std::getenv("PXQ_SOURCE_DIR"); source && *source)
    std::filesystem::create_directory_symlink(std::filesystem::path(source) / "webapp/apps/web-cb/views",
                                              std::filesystem::path(gWebcbFolder) / "apps/web-cb/views");
  const std::string host = "embedded:" + gWebcbFolder + "/store";
  const std::string confPath = gWebcbFolder + "/apps/web-cb/conf/app.conf";
  // The relative paths resolve against the working folder set above. UploadFolder and LoaderFolder
  // repeat uploadPath and BusinessMetricDataPATH as literals, so a change here must be made there
  // too.
  WriteText(confPath, "host=" + host +
                          "\ndatabase=webcb\nacldatabase=pxq\nusername=\npassword=\n"
                          "uploadPath=data/web-cb/upload\ndownloadPath=apps/web-cb/assets/download\n"
                          "templatePath=apps/web-cb/assets/template\nmetricFilePath=data/web-cb/metricfile\n"
                          "isUsingLDAP=false\nInsecureSkipVerify=false\n"
                          "CipherKey32Char=0123456789abcdef0123456789abcdef\nuploadMaxBytes=33554432\n"
                          "BusinessMetricDataPATH=data/web-cb/loader\n");

  std::shared_ptr<wefta::App> app;
  {
    Capture out(1), err(2);
    app = webcb::webext::Register(confPath);
    // Flushed while the capture is still running, so that buffered log lines land in the captured
    // text and not on the console.
    webcb::helper::Log()->Flush();
    gRegistrationOutput = out.Stop() + err.Stop();
  }
  // The suite's probes, added below, stand outside the application's gate.
  http_test_client::GateOnlyTheControllersRegistered(*app);
  // The probe gets the very base the application's controllers use, so its gates, contexts and
  // upload path are the ones under test. at() throws if the registration brought no dashboard
  // controller.
  auto any = std::dynamic_pointer_cast<AppController>(app->Controllers().at("dashboardcontroller"));
  base_ = any->Base;
  app->Register(std::make_shared<ProbeController>(base_));

  // Same host and database name as "host" and "acldatabase" in the configuration, so that accounts
  // inserted through this connection are the ones the access control finds.
  auto [conn, cerr] = dalven::NewConnection("mongo", dalven::ConnectionInfo{host, "pxq", "", "", M()});
  if (cerr) throw std::runtime_error(cerr.Text());
  if (auto err = conn->Connect()) throw std::runtime_error(err.Text());
  acl_ = conn;

  // The two standing accounts: "ann" holds a web-cb role and stands for the admitted user, "eve"
  // holds no group and stands for the refused one.
  AddAccount("ann", {"CB_ANALYST"});
  AddAccount("eve", {});
  InsertAcl("acl_groups", M{{"_id", "CB_ANALYST"}, {"id", "CB_ANALYST"}, {"title", "Analysts"}});
  // Grants the role of "ann" access to "DASH" with Read as the only right set, which gives the
  // probe's gate route one case to let through.
  webcb::AccessibilityModel row;
  row.ID = toolkit::ObjectId::New();
  row.RoleID = "CB_ANALYST";
  row.AccessID = "DASH";
  row.AllowStatus = true;
  row.Global.Read = true;
  if (auto err = base_->AclCtx->Save(row)) throw std::runtime_error(err.Text());

  // The server's log goes to a file of the folder, where a suite reads the access lines.
  auto [log, lerr] = toolkit::NewLog(false, true, gWebcbFolder, "server_$LOGTYPE.log", "");
  if (lerr) throw std::runtime_error(lerr.Text());
  gServerLog = log;
  gWebcbServer = new wefta::Server();
  gWebcbServer->SetLog(log);
  gWebcbServer->Limits.threads = 2;
  // The program entry's limits and its download login test over an empty portal configuration.
  webapp::ApplyBodyLimits(M(), *gWebcbServer);
  wefta::SetDownloadAccessCheck(webapp::IsAccessSessionActive);
  // Port 0 lets the system pick a free port, so parallel runs do not collide; the real number is
  // known only after Start, which is why Port() is asked last.
  wefta::PrepareContainer({"127.0.0.1:0"}, *gWebcbServer, {}, wefta::Apps());
  if (auto serr = gWebcbServer->Start()) throw std::runtime_error(serr.Text());
  gWebcbPort = gWebcbServer->Port();
}

void ServerTest::SetUp() {
  // The lambda loads the clock at each call, so SetClockTo and Advance take effect at once,
  // without installing it again.
  acl::v2::SetClock([] { return toolkit::Time::Unix(gWebcbClock.load()); });
  ASSERT_FALSE(acl::v2::SetDb(base_->AclCtx->Connection));
}

void ServerTest::TearDown() { acl::v2::SetClock(nullptr); }

// The id goes into the query as it stands, so it must need no escaping. The checks are EXPECTs: a
// failed sign-in fails the test but still returns a browser, one that is not signed in.
Browser ServerTest::Login(const std::string& loginID) {
  Browser b;
  Answer a = Get(b, "/web-cb/probe/login?user=" + loginID);
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.json.AsM().GetString("Error"), "") << loginID << ": " << a.body;
  return b;
}

Answer ServerTest::Get(Browser& b, const std::string& target) {
  return http_test_client::Exchange(b, gWebcbPort, "GET", target, "");
}

Answer ServerTest::Post(Browser& b, const std::string& target, const std::string& body,
                        const std::string& contentType) {
  return http_test_client::Exchange(b, gWebcbPort, "POST", target, body, contentType);
}

Answer ServerTest::PostMultipart(Browser& b, const std::string& target, const http_test_client::Form& form) {
  return http_test_client::PostMultipart(b, gWebcbPort, target, form);
}

void ServerTest::SetSession(Browser& b, const std::string& key, const std::string& value) {
  Answer a = Get(b, "/web-cb/probe/setvalue?k=" + key + "&v=" + wefta::PathEscape(value));
  EXPECT_EQ(a.status, 200);
}

std::string ServerTest::SessionValue(Browser& b, const std::string& key) {
  Answer a = Get(b, "/web-cb/probe/read?k=" + key);
  // The odd text keeps an answer that is no JSON string, such as an error page, apart from an
  // empty session value.
  return a.json.IsString() ? a.json.Str() : std::string("<not a text>");
}

toolkit::Value ServerTest::SessionStored(Browser& b, const std::string& key) {
  return Get(b, "/web-cb/probe/stored?k=" + key).json;
}

void ServerTest::SetSessionFlag(Browser& b, const std::string& key, bool value) {
  Answer a = Get(b, "/web-cb/probe/setflag?k=" + key + "&v=" + (value ? "true" : "false"));
  EXPECT_EQ(a.status, 200);
}

void ServerTest::SetClockTo(int64_t unixSeconds) { gWebcbClock = unixSeconds; }

// Added in one atomic step: from 1800000000, Advance(3600) gives 1800003600.
void ServerTest::Advance(int64_t seconds) { gWebcbClock += seconds; }

int ServerTest::Port() { return gWebcbPort; }

std::string ServerTest::UploadFolder() { return gWebcbFolder + "/data/web-cb/upload"; }

std::string ServerTest::LoaderFolder() { return gWebcbFolder + "/data/web-cb/loader"; }

std::string ServerTest::ServerLogText() {
  // Without the flush, lines still buffered would be missing from the file. The file name below is
  // the log's "server_$LOGTYPE.log" pattern for INFO. The result is the whole log since the start,
  // not just the current test's part.
  gServerLog->Flush();
  std::ifstream in(gWebcbFolder + "/server_INFO.log", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::string& ServerTest::RegistrationOutput() { return gRegistrationOutput; }

// "ann" gets "u-ann" as both "_id" and "id". The key follows from the login id, so a suite should
// add an account once per process, as the sweep's test does with a static flag.
void ServerTest::AddAccount(const std::string& loginID, const std::vector<std::string>& groups) {
  toolkit::List g(groups.begin(), groups.end());
  InsertAcl("acl_users", M{{"_id", "u-" + loginID}, {"id", "u-" + loginID}, {"loginid", loginID},
                           {"password", kQuickHashOfPassword}, {"enable", true}, {"logintype", 0},
                           {"groups", Value(g)}});
}

// Throws on a store error, so a test does not go on with a missing seed.
void ServerTest::InsertAcl(const std::string& table, const M& doc) {
  auto q = acl_->NewQuery()->From(table)->Insert();
  auto err = q->Exec(M{{"data", Value(doc)}});
  q->Close();
  if (err) throw std::runtime_error(err.Text());
}

std::vector<M> ServerTest::AclRows(const std::string& table) {
  std::vector<M> rows;
  auto q = acl_->NewQuery()->From(table);
  auto [cur, err] = q->Cursor();
  // On a failed read the rows stay empty, so the caller cannot tell that from an empty table.
  if (!err && cur) cur->Fetch(&rows, 0, true);
  q->Close();
  return rows;
}

}  // namespace webcb_controllers_test
