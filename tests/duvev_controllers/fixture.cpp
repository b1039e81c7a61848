/*
 * Runs one embedded-store server for the whole test process and gives the suites the client calls
 * that drive it. The first suite's set-up registers the application, adds the probe controllers on
 * the application's own base object, seeds the accounts and starts listening; later suites find
 * the server running and return at once. A test signs in through the probe's login route, shapes
 * its session through other probe routes, sends requests, and then reads what the handlers stored
 * over a separate connection to the same database. Clock, folder, port and server pointer are
 * process-wide, so stored documents and clock moves carry over from one suite to the next until
 * the global environment tears everything down.
 */
#include "fixture.h"

#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "acl/v2/acl.h"
#include "apps/duv-ev/controllers/base/app_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/webext/registration.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "duvev_controllers/form_sender.h"
#include "orm/data_context.h"
#include "toolkit/convert.h"
#include "toolkit/json.h"
#include "toolkit/log_engine.h"
#include "wefta/app.h"
#include "wefta/container.h"
#include "wefta/http_client.h"
#include "wefta/output_type.h"
#include "wefta/server.h"
#include "wefta/web_context.h"

namespace duvev_controllers_test {

using duvev::controllers::AppController;
using duvev::controllers::BaseController;
using duvev::controllers::GateAnswer;
using duvev::controllers::Right;
using toolkit::M;
using toolkit::Value;

namespace {

// PBKDF2 with one iteration of "password" and the salt "salt": a stored hash that is quick to check.
const char* kFastHashOfPassword =
    "pbkdf2-sha256$1$73616c74$120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b";

// Atomic because the server's threads read it through the injected clock while a test moves it
// forward. It is not set back between suites, so tests should rely on differences and not on the
// starting value.
std::atomic<int64_t> gClockSeconds{1800000000};  // 2027-01-15 08:00:00 UTC

// Empty until a set-up has chosen a folder, which is why both removals test for that before
// deleting.
std::string gFolder;
// Set from PXQ_TEST_SERVER_FOLDER: a folder the fixture keeps, so that a second process can start again
// on what the first one stored (a restart); seeding writes then replace what lies there.
bool gKeptFolder = false;
// Also the mark that the set-up has run: while it is not null, SetUpTestSuite returns without
// doing anything.
wefta::Server* gServer = nullptr;

// A function-local static, so that a namespace-scope initializer in another source file can add a
// maker before this file's own globals have been constructed.
std::vector<SuiteController>& SuiteControllers() {
  static std::vector<SuiteController> makers;
  return makers;
}
int gPort = 0;

// Any name not listed, the empty text and "read" among them, gives Right::Read, so a misspelt
// right in a test's address quietly asks for reading.
Right RightOf(const std::string& name) {
  if (name == "create") return Right::Create;
  if (name == "update") return Right::Update;
  if (name == "delete") return Right::Delete;
  if (name == "owned") return Right::Owned;
  if (name == "curtain") return Right::Curtain;
  if (name == "upload") return Right::Upload;
  return Right::Read;
}

// "read|owned": the rights of the gate's any-of form.
std::vector<Right> RightsOf(const std::string& names) {
  std::vector<Right> rights;
  size_t start = 0;
  // For "read|owned" the first pass finds the bar at 4 and takes "read", start becomes 5, and the
  // second pass finds no bar, takes "owned" and returns. A text without a bar gives one right, and
  // an empty text gives Read alone.
  for (;;) {
    size_t bar = names.find('|', start);
    rights.push_back(RightOf(names.substr(start, bar == std::string::npos ? std::string::npos : bar - start)));
    if (bar == std::string::npos) return rights;
    start = bar + 1;
  }
}

// A controller of duv-ev with the handlers the suite drives. "data" and the gates write into
// "probe_writes" once they pass, so that a refused request can be seen to have stored nothing.
class ProbeController : public AppController {
 public:
  using AppController::AppController;

  // The portal's login, as far as this application reads it.
  Value Login(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    std::string login = k.Query("user");
    auto [sid, info, err] = acl::v2::Login(login, "password", false, "", "", "", "", {}, "", "", "", "", false, "",
                                           {}, false);
    // Both failures return before the first SetSession, so a refused login leaves the framework
    // session as it was.
    if (err) return M{{"Error", err.Text()}};
    acl::v2::User u;
    if (auto ferr = acl::v2::FindUserByLoginID(u, login)) return M{{"Error", ferr.Text()}};
    k.SetSession("sessionid", Value(sid));
    k.SetSession("username", Value(login));
    k.SetSession("group", Value(u.Groups));
    k.SetSession("app_id", Value(""));
    return M{{"Error", ""}};
  }
  // The query chooses the stored type: list=1 a list of texts, flag=1 a boolean, json=1 the parsed
  // value, otherwise the plain text. They are tested in that order, so the first one present wins.
  Value SetValue(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    if (k.Query("list") == "1") {
      std::vector<std::string> items;
      std::string v = k.Query("v");
      size_t start = 0;
      // An empty "v" skips the loop and stores an empty list, not a list with one empty text.
      // Empty pieces between bars are kept: "a||b" gives three items.
      while (!v.empty()) {
        size_t bar = v.find('|', start);
        items.push_back(v.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
      }
      k.SetSession(k.Query("k"), Value(items));
    } else if (k.Query("flag") == "1") {
      k.SetSession(k.Query("k"), Value(k.Query("v") == "true"));
    } else if (k.Query("json") == "1") {
      auto [v, err] = toolkit::ParseJson(k.Query("v"));
      // Text that does not parse leaves the session value untouched; SetJson recognises this
      // answer by its "Error" key, since success answers a plain true.
      if (err) return Value(M{{"Error", err.Text()}});
      k.SetSession(k.Query("k"), v);
    } else {
      k.SetSession(k.Query("k"), Value(k.Query("v")));
    }
    return Value(true);
  }
  Value Read(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    return Value(toolkit::ToString(k.Session(k.Query("k"))));
  }
  // A data handler behind the guard.
  Value Data(wefta::WebContext& k) {
    return duvev::controllers::AvoidPanic([&]() -> Value {
      auto guard = Base->LoadBase(k);
      if (!guard) return guard.Answer;
      // Set only after the guard has passed, so a refusal goes out with the output type that was
      // in force when LoadBase returned.
      k.Config.OutputType = wefta::OutputJson;
      Store(k, "data");
      return Value(Base->SetResultInfo(false, "", Value(k.Request->Path)));
    });
  }
  // Throws inside AvoidPanic, so a test can see what a client receives when a handler fails with
  // an exception.
  Value Boom(wefta::WebContext& k) {
    return duvev::controllers::AvoidPanic([&]() -> Value {
      k.Config.OutputType = wefta::OutputJson;
      throw std::runtime_error("boom in the probe");
    });
  }
  Value Readers(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    return M{{"Username", Base->GetCurrentUsername(k)}, {"User", Base->GetCurrentUser(k)},
             {"Region", Base->GetCurrentUserRegion(k)}, {"Country", Base->GetCurrentUserCountry(k)},
             {"Groups", Value(Base->GetAllGroups(k))},
             {"ProductAssignment", Value(Base->GetCurrentProductAssignment(k))},
             {"Fixed", Base->GetCurrentSegment(k) + Base->GetInitiativeCategory(k) + Base->GetCurrentFunction(k) +
                           Base->GetCurrentRiskSubtype(k) + Base->GetCurrentConduct(k)}};
  }
  Value Group(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    return Value(Base->GetCurrentGroup(k, k.Query("appid")));
  }
  Value Access(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    M m = For(k).GetAccess(k, k.Query("access"));
    // A nil map is answered as an empty Value, which keeps "no access found" distinct from a map
    // that merely has no entries.
    return m.IsNil() ? Value() : Value(m);
  }
  Value Root(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    M m = For(k).GetCurrentAccess(k, k.Query("appid"));
    return m.IsNil() ? Value() : Value(m);
  }
  // This and GateResult run the same checks and differ only in the form in which RequireRight
  // words its refusal.
  Value Gate(wefta::WebContext& k) { return Gated(k, GateAnswer::ResultInfo); }
  Value GateResult(wefta::WebContext& k) { return Gated(k, GateAnswer::Result); }
  // One store operation through the base's connections, with no guard: "op" read (every document of
  // "table", counted) or insert (one document {"n": "n"}), "via" prepare (a connection of its own from
  // PrepareConnection) or ctx (the registration's long-lived application context). The store's error
  // as the envelope's message.
  Value Seam(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    dalven::ConnectionPtr conn;
    // Declared outside the branch so that it lives until the handler returns, after the last use
    // of conn. It is given a connection only for "prepare"; the application context's long-lived
    // one is never handed to it.
    duvev::controllers::ConnectionCloser closer;
    if (k.Query("via") == "prepare") {
      auto [opened, err] = Base->PrepareConnection();
      if (err) return Value(Base->ErrorResultInfo(err.Text()));
      closer.conn = opened;
      conn = opened;
    } else {
      conn = Base->Ctx->Connection;
    }
    const std::string table = k.Query("table");
    if (k.Query("op") == "insert") {
      auto q = conn->NewQuery()->From(table)->Insert();
      toolkit::Error err = q->Exec(M{{"data", Value(M{{"n", k.Query("n")}})}});
      q->Close();
      if (err) return Value(Base->ErrorResultInfo(err.Text()));
      return Value(Base->SetResultInfo(false, "", Value("inserted")));
    }
    auto [rows, err] = duvev::controllers::ReadAll(conn, table);
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", Value(static_cast<int64_t>(rows.size()))));
  }

  WEFTA_CONTROLLER(ProbeController, AppController,
                   (Login)(SetValue)(Read)(Data)(Boom)(Readers)(Group)(Access)(Root)(Gate)(GateResult)(Seam))

 private:
  // The shared base, or with "broken=1" a copy whose access-control context has no connection, so that
  // every query of the rights fails.
  const BaseController& For(wefta::WebContext& k) {
    if (k.Query("broken") != "1") return *Base;
    // Built once, on the first request with broken=1, and then shared by later requests; the
    // language makes this first initialization safe with several server threads. Working on a copy
    // leaves the shared base's own AclCtx in place for all other requests.
    static const BaseController broken = [this] {
      BaseController b = *Base;
      b.AclCtx = orm::New(nullptr);
      return b;
    }();
    return broken;
  }
  // The order matters: LoadBase first, then the right, and the write to "probe_writes" last, so a
  // document with "gate" proves that both checks let the request through.
  Value Gated(wefta::WebContext& k, GateAnswer form) {
    return duvev::controllers::AvoidPanic([&]() -> Value {
      auto guard = Base->LoadBase(k);
      if (!guard) return guard.Answer;
      k.Config.OutputType = wefta::OutputJson;
      const std::string right = k.Query("right");
      // A bar in the text selects the overload taking a list: "read|owned" passes {Read, Owned},
      // while "update" passes the single Right::Update. Both overloads are thus reachable from the
      // address alone.
      auto gate = right.find('|') == std::string::npos
                      ? For(k).RequireRight(k, k.Query("access"), RightOf(right), form)
                      : For(k).RequireRight(k, k.Query("access"), RightsOf(right), form);
      if (!gate) return gate.Answer;
      Store(k, "gate");
      return Value(Base->SetResultInfo(false, "", Value("passed")));
    });
  }
  void Store(wefta::WebContext& k, const std::string& what) {
    auto q = Base->Ctx->Connection->NewQuery()->From("probe_writes")->Insert();
    q->Exec(M{{"data", Value(M{{"what", what}, {"path", k.Request->Path}})}});
    q->Close();
  }
};

// The same handlers under a second prefix.
class OtherProbeController : public ProbeController {
 public:
  using ProbeController::ProbeController;
  // The separate type name gives this controller a prefix of its own, while the handler table is
  // the parent's, so a handler added to ProbeController appears under both prefixes.
  const char* TypeName() const override { return "OtherProbeController"; }
  const wefta::HandlerTable& Handlers() const override { return ProbeController::WeftaTable(); }
};

// Returns an open connection or throws, so callers need no error check; the caller has to close
// it.
dalven::ConnectionPtr Connect(const std::string& host, const std::string& database) {
  auto [conn, err] = dalven::NewConnection("mongo", dalven::ConnectionInfo{host, database, "", "", M()});
  if (err) throw std::runtime_error(err.Text());
  if (auto cerr = conn->Connect()) throw std::runtime_error(cerr.Text());
  return conn;
}

Answer Send(ServerTest::Browser& b, const std::string& method, const std::string& target, const std::string& body,
           const std::string& contentType = "application/json") {
  return Exchange(b, gPort, method, target, body, contentType);
}

}  // namespace

// The constant true exists so that the call can initialize a namespace-scope variable. A maker
// added after the set-up has walked the list is not served.
bool AddSuiteController(SuiteController make) {
  SuiteControllers().push_back(std::move(make));
  return true;
}

std::shared_ptr<BaseController> ServerTest::base_;
dalven::ConnectionPtr ServerTest::app_;
dalven::ConnectionPtr ServerTest::acl_;

namespace {

// Ends the one server of the process after the last suite.
class ServerEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { ServerTest::Shutdown(); }
};

}  // namespace

void ServerTest::Shutdown() {
  // The server goes first, so that no handler is still using the base, the connections or the
  // folder when they are released below.
  delete gServer;
  gServer = nullptr;
  acl::v2::SetClock(nullptr);
  // The connections may be null here, when a set-up threw before it opened them.
  if (app_) app_->Close();
  if (acl_) acl_->Close();
  app_.reset();
  acl_.reset();
  base_.reset();
  wefta::Apps().clear();
  std::error_code ec;
  // The error_code form does not throw, so a folder that cannot be removed does not fail the run.
  // A kept folder stays for the next process.
  if (!gFolder.empty() && !gKeptFolder) std::filesystem::remove_all(gFolder, ec);
}

// One registration per process: it fixes the access control's settings for the whole process.
void ServerTest::SetUpTestSuite() {
  // googletest calls this for each suite derived from the fixture; only the first call does the
  // work.
  if (gServer) return;
  static bool environmentAdded = false;
  // googletest takes ownership of the environment. The static flag keeps a set-up repeated after
  // an exception from adding a second one.
  if (!environmentAdded) ::testing::AddGlobalTestEnvironment(new ServerEnvironment());
  environmentAdded = true;
  std::error_code ec;
  if (!gFolder.empty() && !gKeptFolder) std::filesystem::remove_all(gFolder, ec);  // left by a set-up that failed
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  // A variable that is set but empty counts as not set and leads to a temporary folder.
  if (const char* kept = std::getenv("PXQ_TEST_SERVER_FOLDER"); kept && *kept) {
    gKeptFolder = true;
    gFolder = kept;
    std::filesystem::create_directories(gFolder);
  } else {
    // mkdtemp overwrites the X characters in place, so it needs a writable buffer, and gFolder is
    // assigned only once the directory exists.
    std::string tmpl = (std::filesystem::temp_directory_path() / "duvev-controllers-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    gFolder = tmpl;
  }
  std::string host = "embedded:" + gFolder + "/store";
  M config{{"host", host},
           {"database", "duvevapp"},
           {"acldatabase", "duvevacl"},
           {"username", ""},
           {"password", ""},
           {"uploadPath", gFolder + "/upload"},
           {"downloadPath", gFolder + "/download"},
           {"templatePath", gFolder + "/template"},
           {"metricFilePath", gFolder + "/metric"}};

  std::shared_ptr<wefta::App> app;
  {
    // Standard output and standard error are captured just for this block, which is why app is
    // declared outside it.
    Capture out(1), err(2);
    app = duvev::webext::Register(duvev::webext::RegistrationSetup{gFolder, [config] { return config; }, {}});
  }
  // The lambda reads the counter on each call, so Advance takes effect without setting the clock
  // again.
  acl::v2::SetClock([] { return toolkit::Time::Unix(gClockSeconds.load()); });
  // The suite's probes, added below, stand outside the application's gate.
  http_test_client::GateOnlyTheControllersRegistered(*app);
  // The probes get the very base object the application's dashboard uses, so what they report is
  // the state real handlers work with.
  auto dashboard = std::dynamic_pointer_cast<AppController>(app->Controllers().at("dashboardcontroller"));
  base_ = dashboard->Base;
  app->Register(std::make_shared<ProbeController>(base_));
  app->Register(std::make_shared<OtherProbeController>(base_));
  RegisterFormProbes(*app, base_);
  for (const auto& make : SuiteControllers()) app->Register(make(base_));

  // Connections of the tests' own to the same two databases. They must be open before the seeding
  // below, which writes through acl_.
  app_ = Connect(host, "duvevapp");
  acl_ = Connect(host, "duvevacl");

  const auto Account = &ServerTest::AddAccount;
  // Accounts. ann: a user of A; carl: two roles of A; dora: the administrator of A; rhea: a regional
  // role of A; eve: no role at all.
  Account("ann", {"SS_APP_" + kAppA + "_USER"});
  Account("carl", {"SS_APP_" + kAppA + "_READER", "SS_APP_" + kAppA + "_EDITOR"});
  Account("dora", {"SS_APP_" + kAppA + "_ADMIN"});
  Account("rhea", {"SS_APP_" + kAppA + "_REGIONAL"});
  Account("eve", {});
  // vera: a duv-ev administrator (a role of duv-ev itself that is part of the administration).
  Account("vera", {"SS_FIXTUREADMIN"});
  InsertAcl("acl_groups", M{{"_id", "SS_FIXTUREADMIN"}, {"id", "SS_FIXTUREADMIN"}, {"ispartofadmin", true}});
  // Only the administrator and user roles of A get a group document besides vera's; the roles of
  // carl and rhea exist just as names in their accounts.
  InsertAcl("acl_groups", M{{"_id", "SS_APP_" + kAppA + "_ADMIN"}, {"id", "SS_APP_" + kAppA + "_ADMIN"},
                            {"ispartofadmin", true}});
  InsertAcl("acl_groups", M{{"_id", "SS_APP_" + kAppA + "_USER"}, {"id", "SS_APP_" + kAppA + "_USER"},
                            {"ispartofadmin", false}});

  auto [log, lerr] = toolkit::NewLog(false, false, "", "", "");
  gServer = new wefta::Server();
  gServer->SetLog(log);
  gServer->Limits.threads = 2;
  // Port 0 lets the system pick a free port, so parallel test processes do not collide; the real
  // number is known only after Start.
  wefta::PrepareContainer({"127.0.0.1:0"}, *gServer, {}, wefta::Apps());
  if (auto serr = gServer->Start()) throw std::runtime_error(serr.Text());
  gPort = gServer->Port();
}

// Empty on purpose: the server outlives the suite and is stopped by the global environment.
void ServerTest::TearDownTestSuite() {}

// The checks are EXPECTs, so after a failed sign-in the test goes on with a browser that has no
// signed-in session. The login id goes into the address unescaped and must be plain URL text.
ServerTest::Browser ServerTest::Login(const std::string& loginID) {
  Browser b;
  Answer a = Get(b, "/duv-ev/probe/login?user=" + loginID);
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.json.AsM().GetString("Error"), "") << loginID;
  return b;
}

Answer ServerTest::Get(Browser& b, const std::string& target) { return Send(b, "GET", target, ""); }

Answer ServerTest::Post(Browser& b, const std::string& target, const std::string& body) {
  return Send(b, "POST", target, body);
}

Answer ServerTest::PostAs(Browser& b, const std::string& target, const std::string& contentType,
                         const std::string& body) {
  return Send(b, "POST", target, body, contentType);
}

// The value is escaped but the key is not, so keys must be plain URL text. With asList the bar
// always separates and cannot be part of an item.
void ServerTest::SetSession(Browser& b, const std::string& key, const std::string& value, bool asList) {
  Answer a = Get(b, "/duv-ev/probe/setvalue?k=" + key + "&v=" + wefta::PathEscape(value) + (asList ? "&list=1" : ""));
  EXPECT_EQ(a.status, 200);
}

void ServerTest::SetJson(Browser& b, const std::string& key, const std::string& json) {
  Answer a = Get(b, "/duv-ev/probe/setvalue?k=" + key + "&v=" + wefta::PathEscape(json) + "&json=1");
  EXPECT_EQ(a.status, 200);
  EXPECT_FALSE(a.json.IsMap() && a.json.AsM().Has("Error")) << a.body;
}

void ServerTest::SetFlag(Browser& b, const std::string& key, bool value) {
  Answer a = Get(b, "/duv-ev/probe/setvalue?k=" + key + "&v=" + (value ? "true" : "false") + "&flag=1");
  EXPECT_EQ(a.status, 200);
}

std::string ServerTest::SessionValue(Browser& b, const std::string& key) {
  Answer a = Get(b, "/duv-ev/probe/read?k=" + key);
  // The marker text separates an answer that is not a JSON text, such as an error page, from a
  // session value that is empty.
  return a.json.IsString() ? a.json.Str() : std::string("<not a text>");
}

void ServerTest::Advance(int64_t seconds) { gClockSeconds += seconds; }

int ServerTest::Port() { return gPort; }

std::string ServerTest::StoreHost() { return "embedded:" + gFolder + "/store"; }

// The id is derived from the login id, "ann" giving "u-ann". All accounts share one password hash,
// matching the fixed password the probe's login route sends.
void ServerTest::AddAccount(const std::string& loginID, const std::vector<std::string>& groups) {
  toolkit::List g(groups.begin(), groups.end());
  InsertAcl("acl_users", M{{"_id", "u-" + loginID}, {"id", "u-" + loginID}, {"loginid", loginID},
                           {"password", kFastHashOfPassword}, {"enable", true}, {"logintype", 0},
                           {"groups", Value(g)}});
}

void ServerTest::InsertAcl(const std::string& table, const M& doc) {
  // In a kept folder the documents of an earlier process may still be there, so the write is a
  // Save matched on "_id"; a fresh folder takes a plain Insert. The document must therefore carry
  // an "_id".
  auto q = gKeptFolder ? acl_->NewQuery()->From(table)->Where(dalven::Eq("_id", doc.Get("_id")))->Save()
                       : acl_->NewQuery()->From(table)->Insert();
  auto err = q->Exec(M{{"data", Value(doc)}});
  // The query is closed before the error is thrown, so a failed write does not leave it open.
  q->Close();
  if (err) throw std::runtime_error(err.Text());
}

// Reads over the tests' own connection, without passing the server. A failed query gives an empty
// list, just as an empty table does.
std::vector<M> ServerTest::Writes() {
  std::vector<M> rows;
  auto q = app_->NewQuery()->From("probe_writes");
  auto [cur, err] = q->Cursor();
  if (!err && cur) cur->Fetch(&rows, 0, true);
  q->Close();
  return rows;
}

// The delete has no filter and empties the whole table. Call it before counting writes, because
// documents of earlier tests and suites remain in the shared store.
void ServerTest::ClearWrites() {
  auto q = app_->NewQuery()->From("probe_writes")->Delete();
  q->Exec(M());
  q->Close();
}

}  // namespace duvev_controllers_test
