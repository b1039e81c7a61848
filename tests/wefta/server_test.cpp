// The framework driven over HTTP: a real server on a loopback port with two test applications.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer's run-time library.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif
#include <future>
#include <stdexcept>

#include "http_client.h"
#include "test_server.h"
#include "toolkit/convert.h"
#include "toolkit/json.h"
#include "toolkit/record.h"
#include "webapp/portal_services.h"
#include "wefta/gzip.h"
#include "wefta/sessions.h"

namespace wefta_test {

// Decoding target of the Record handler. The test posts the keys "name" and "AGE" and expects both
// members filled, so key matching has to ignore letter case.
struct Login {
  std::string Name;
  double Age = 0;
};
// Describes the fields to the toolkit by name. GetPayload needs this description to fill a Login,
// so a new member has to be added to the list as well.
PXQ_RECORD(wefta_test, Login, (Name)(Age))

// The applications' base controller: its handlers are routes under every controller deriving from it.
class BaseController : public wefta::Controller {
 public:
  // The JSON output type encodes the text, so the wire body is "pong" in double quotes followed by
  // a line feed. The tests compare against exactly that form.
  toolkit::Value Ping(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    return toolkit::Value("pong");
  }
  // Answers with the class's own mark. ItemsController declares a handler of the same name, while
  // MasterRegion does not, so the answer tells which of the two was routed.
  toolkit::Value Who(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputHTML;
    return toolkit::Value("base");
  }
  // Echoes what the framework filled into the request's Config. The expected answer lists the keys
  // alphabetically (App, Controller, Includes, Method), not in the order written here.
  toolkit::Value Settings(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    return toolkit::M{{"App", k.Config.AppName},
                      {"Controller", k.Config.ControllerName},
                      {"Method", k.Config.MethodName},
                      {"Includes", k.Config.IncludeFiles}};
  }
  // Handlers become routes through this list, under their lower-cased names: Ping is reached as
  // ".../ping". A method left out of the list gets no route from it.
  WEFTA_CONTROLLER(BaseController, wefta::Controller, (Ping)(Who)(Settings))
};

// Most of the suite's handlers sit here, under /test-a/items/. Each one exposes a single piece of
// framework behaviour and reports it in its answer, so that a test can compare plain text or JSON.
class ItemsController : public BaseController {
 public:
  // Hides the base handler of the same name without being virtual. The route table must therefore
  // let the derived class's entry win over the inherited one.
  toolkit::Value Who(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputHTML;
    return toolkit::Value("items");
  }
  // Writes before it throws on purpose. The test expects the plain 500 text as the whole body, so
  // output already written must be dropped when the handler fails.
  toolkit::Value Boom(wefta::WebContext& k) {
    k.Writer->Write("partial output");
    throw std::runtime_error("boom in handler");
  }
  // Reports the decoded type of "n" besides its value, because a number decoded into a generic map
  // becomes a float64. For the body {"n": 5} {"n": 6} the answer is 5: the first JSON value
  // counts.
  toolkit::Value Payload(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    toolkit::M m;
    toolkit::Error err = k.GetPayload(&m);
    // The error text goes out to the client here, which is what lets the test check that it quotes
    // nothing from the body.
    if (err) return toolkit::M{{"Error", err.Text()}};
    return toolkit::M{{"Type", m.Get("n").TypeName()}, {"N", m.Get("n")}};
  }
  // Decodes into the typed record and returns the error next to the fields. On success the error
  // is an empty text, and the test expects it as "Error":"".
  toolkit::Value Record(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    Login l;
    toolkit::Error err = k.GetPayload(&l);
    return toolkit::M{{"Error", err.Text()}, {"Name", l.Name}, {"Age", l.Age}};
  }
  // Sets the form and query views of one request side by side. With a=query in the address and
  // a=body in the form, Form gives "body" and Query gives "query"; "e" is in neither, so its
  // default comes back.
  toolkit::Value Forms(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    toolkit::M m;
    toolkit::Error err = k.GetForms(&m);
    return toolkit::M{{"Error", err.Text()}, {"Type", m.Get("n").TypeName()}, {"Form", k.Form("a")},
                      {"Query", k.Query("a")}, {"Def", k.QueryDef("e", "dflt")}};
  }
  // Parses a multipart body and describes the "file" part. The same handler serves the small
  // upload, which stays in memory, and the large one, which is spooled to disk.
  toolkit::Value Upload(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    auto r = k.GetPayloadMultipart();
    if (r.Err) return toolkit::M{{"Error", r.Err.Text()}};
    toolkit::M out;
    // A missing title gives an empty vector, so the emptiness test has to come before element 0 is
    // read.
    out.Set("Title", r.Values["title"].empty() ? std::string() : r.Values["title"][0]);
    // The title is read a second time through Form, to show that multipart fields are visible
    // there too.
    out.Set("FormTitle", k.Form("title"));
    auto& files = r.Files["file"];
    if (!files.empty()) {
      auto& f = files[0];
      out.Set("Filename", f->Filename);
      out.Set("Size", f->Size);
      out.Set("OnDisk", f->OnDisk());
      std::string target = k.Query("saveto");
      // The save is asked for by the "saveto" query value. Its error text is reported even when
      // empty, so an empty SaveError in the answer proves that the save was tried and succeeded.
      if (!target.empty()) out.Set("SaveError", f->SaveTo(target).Text());
      // Content is returned for in-memory files alone. For the hundred-megabyte upload it would
      // pull the whole file into the JSON answer and spoil the memory measurement.
      if (!f->OnDisk()) out.Set("Content", f->Content().first);
    }
    return out;
  }
  // Puts the login mark into the session. The default id "acl-session-1" is the value that the
  // maintenance test's IsSessionActive accepts, so the two have to change together.
  toolkit::Value SetLogin(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputHTML;
    k.SetSession("sessionid", toolkit::Value(k.QueryDef("id", "acl-session-1")));
    // Stored when asked for and otherwise left unset, since one test depends on a login whose
    // session holds no "redirect" value.
    if (!k.Query("redirect").empty()) k.SetSession("redirect", toolkit::Value(k.Query("redirect")));
    return toolkit::Value("ok");
  }
  // Touches the session twice, by a read and by a write, and answers its token. The test can then
  // check that one cookie was sent and that it carries this same token.
  toolkit::Value Twice(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputHTML;
    k.Session("a");
    k.SetSession("b", toolkit::Value(1));
    return toolkit::Value(k.SessionToken());
  }
  // Uses the session before redirecting, which would normally bring a cookie. The test expects the
  // redirect to go out without one.
  toolkit::Value Away(wefta::WebContext& k) {
    k.Session("a");
    k.Redirect("/elsewhere");
    // The redirect is the complete answer, so the returned value must not be rendered behind it.
    k.Config.OutputType = wefta::OutputNone;
    return toolkit::Value();
  }
  // Switches off the log line for this request alone; the requests before and after it are still
  // logged.
  toolkit::Value Quiet(wefta::WebContext& k) {
    k.Config.NoLog = true;
    k.Config.OutputType = wefta::OutputHTML;
    return toolkit::Value("quiet");
  }
  toolkit::Value Html(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    return toolkit::Value("<b>&</b>");
  }
  // Sets no output type, so the default chosen in SetUpTestSuite applies: the map is rendered
  // through the view items/page.html and then the layout.
  toolkit::Value Page(wefta::WebContext&) { return toolkit::M{{"Title", "Hello"}}; }
  // Names a view that the suite does not write to disk, so rendering fails after the handler
  // itself has returned normally.
  toolkit::Value Missing(wefta::WebContext& k) {
    k.Config.ViewName = "nowhere/none.html";
    return toolkit::Value();
  }
  WEFTA_CONTROLLER(ItemsController, BaseController,
                   (Who)(Boom)(Payload)(Record)(Forms)(Upload)(SetLogin)(Twice)(Away)(Quiet)(Html)(Page)(Missing))
};

// Released by the test that checks a blocking handler holds up only its own request.
std::promise<void>* gRelease = nullptr;

// Blocks a server thread until the test releases it through gRelease, which must point to a live
// promise before the request is sent.
class SlowController : public wefta::Controller {
 public:
  toolkit::Value Wait(wefta::WebContext& k) {
    // A promise hands out its future once; a second get_future throws. One request to this route
    // is therefore allowed for each promise.
    gRelease->get_future().wait();
    k.Config.OutputType = wefta::OutputHTML;
    return toolkit::Value("released");
  }
  WEFTA_CONTROLLER(SlowController, wefta::Controller, (Wait))
};

// A name without the "Controller" suffix is used whole.
class MasterRegion : public BaseController {
 public:
  // The mixed-case method name is reached as ".../getdata", below the class's whole lower-cased
  // name "masterregion".
  toolkit::Value GetData(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputHTML;
    return toolkit::Value("data");
  }
  WEFTA_CONTROLLER(MasterRegion, BaseController, (GetData))
};

// The routes behind test-b's gate: the gate refuses Closed, whose runs are counted.
std::atomic<int> gClosedRuns{0};
// Both handlers are ordinary routes. What sets them apart is the gate installed on test-b in
// SetUpTestSuite, which compares the method name with "Closed".
class GatedController : public wefta::Controller {
 public:
  toolkit::Value Open(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputHTML;
    return toolkit::Value("open");
  }
  toolkit::Value Closed(wefta::WebContext& k) {
    // Runs on a server thread while the test thread reads the counter, hence the atomic.
    ++gClosedRuns;
    k.Config.OutputType = wefta::OutputHTML;
    return toolkit::Value("closed ran");
  }
  WEFTA_CONTROLLER(GatedController, wefta::Controller, (Open)(Closed))
};

// Lives in the second application and reads the session that test-a's SetLogin wrote, which shows
// that the session belongs to the server and not to one application.
class SessionController : public BaseController {
 public:
  // Answers "none" when the session holds no "sessionid", so a fresh session can be told from a
  // logged-in one by the body alone.
  toolkit::Value Read(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputHTML;
    return toolkit::Value(toolkit::ToString(k.Session("sessionid", toolkit::Value("none"))));
  }
  WEFTA_CONTROLLER(SessionController, BaseController, (Read))
};

// One server is shared by all tests of this fixture, so sessions, counters and log lines pile up
// from test to test. Tests that look into the log use texts of their own, such as trace=line1, and
// counters are compared with their value before.
class ServerTest : public ::testing::Test {
 protected:
  // Runs once, before the first test. Files and applications must be ready before PrepareContainer
  // builds the routes, and the routes must be ready before Start.
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    // The three files whose names begin with an underscore come back in the Includes list of the
    // Settings test; page.html does not, being a page of its own.
    dir_->Write("a/views/_layout.html", "<html><body>{{.Content}}</body></html>");
    dir_->Write("a/views/_menu.html", "{{define \"menu\"}}M{{end}}");
    dir_->Write("a/views/items/page.html", "<h1>{{.Title}}</h1>");
    dir_->Write("a/views/items/_part.html", "");
    // The two sizes sit on either side of the compression limit: 511 bytes go out plain, while 512
    // bytes may be gzipped.
    dir_->Write("a/assets/small.txt", std::string(511, 'a'));
    dir_->Write("a/assets/big.txt", std::string(512, 'b'));
    dir_->Write("a/assets/app.css", "body{}");
    dir_->Write("a/assets/sub/readme.txt", "x");
    dir_->Write("a/assets/withindex/index.html", "<html>index</html>");
    dir_->Write("secret.txt", "secret");
    // A link inside the served folder to a file outside it. The static handler has to answer 404
    // for it, although the link's own path looks harmless.
    fs::create_symlink(dir_->Path() / "secret.txt", dir_->Path() / "a/assets/escape.txt");
    fs::create_directories(dir_->Path() / "uploads");

    auto appA = std::make_shared<wefta::App>();
    appA->Name = "test-a";
    appA->ViewsPath = (dir_->Path() / "a/views").string() + "/";
    appA->LayoutTemplate = "_layout.html";
    appA->Register(std::make_shared<ItemsController>());
    appA->Register(std::make_shared<MasterRegion>());
    appA->Register(std::make_shared<SlowController>());
    appA->Static("static", (dir_->Path() / "a/assets").string());
    // The folder does not exist. The registration is expected to write a log line and add no
    // route, so /test-a/gone/x falls to the root route.
    appA->Static("gone", (dir_->Path() / "nothing-here").string());
    auto appB = std::make_shared<wefta::App>();
    // Capital letters on purpose: the routes of this application are expected below the
    // lower-cased prefix /test-b.
    appB->Name = "Test-B";
    appB->Register(std::make_shared<SessionController>());
    appB->Register(std::make_shared<GatedController>());
    // An empty optional lets the request go on to its handler; a value becomes the answer in the
    // handler's place.
    appB->SetRouteGate([](wefta::WebContext& k) -> std::optional<toolkit::Value> {
      if (k.Config.MethodName != "Closed") return std::nullopt;
      // The gate has to choose the output type itself, since the handler that would have done so
      // does not run.
      k.Config.OutputType = wefta::OutputHTML;
      return toolkit::Value("refused by the gate");
    });
    wefta::AppTable apps{{appA->Name, appA}, {appB->Name, appB}};

    capture_ = new LogCapture();
    server_ = new wefta::Server();
    server_->SetLog(capture_->Log());
    // More than one thread is needed here: a test blocks a handler on one of them and expects the
    // others to go on answering.
    server_->Limits.threads = 4;
    // 256 MiB leaves room for the 100 MiB upload and is far below the length that the refusal test
    // announces.
    server_->Limits.bodyLimit = 256ULL << 20;
    // A folder used for nothing else, so that finding it empty after an upload proves that the
    // spool file is gone.
    server_->Limits.uploadTempDir = (dir_->Path() / "uploads").string();
    toolkit::M portal{{"landingpage", "/main/dashboard/default"}};
    // The "/" route also takes what no other route matches, which is why the tests of unknown
    // addresses see RootHandler's answers. The portal map is captured by value because it is local
    // to this function.
    wefta::RouteFunctions other{{"/", [portal](wefta::WebContext& k) { return webapp::RootHandler(portal, k); }},
                                {"about", [](wefta::WebContext& k) {
                                   k.Config.OutputType = wefta::OutputHTML;
                                   return toolkit::Value("about");
                                 }}};
    // Handlers such as Page and Missing set no output type and rely on this default.
    wefta::SetDefaultOutputType(wefta::OutputTemplate);
    // Port 0 lets the system pick a free port. The actual number is known after Start, while log
    // lines and the stop message keep showing the configured ":0".
    wefta::AppContainerConfig config{"127.0.0.1:0"};
    // The tests connect over loopback. If callers from there could stop the server, a request to
    // /stop would end it for the rest of the suite.
    config.StopFromLoopback = false;
    wefta::PrepareContainer(config, *server_, other, apps);
    // Start returns an error value that tests true on failure, so false means the server is
    // listening.
    ASSERT_FALSE(server_->Start());
    port_ = server_->Port();
  }
  // The server goes first: it writes to the capture's log and serves files from the directory, so
  // both must outlive it.
  static void TearDownTestSuite() {
    delete server_;
    delete capture_;
    delete dir_;
  }
  // Puts empty services back after each test. The maintenance test installs lambdas that refer to
  // a local counter, and these must not be called once that test has returned.
  void TearDown() override { webapp::Portal() = webapp::PortalServices(); }

  // A logged-in client: its session holds "sessionid".
  static std::string LoginCookie(Client& c, const std::string& extra = "") {
    // Makes the session by a real request and returns a complete header line, ready for the
    // client's list of extra headers.
    Response r = c.Get("/test-a/items/setlogin" + extra);
    EXPECT_EQ(r.status, 200);
    return "Cookie: WeftaSessionId=" + SetCookieValue(r, "WeftaSessionId");
  }

  // Static because SetUpTestSuite and TearDownTestSuite run without a fixture object, while each
  // test gets a new one.
  static TempDir* dir_;
  static LogCapture* capture_;
  static wefta::Server* server_;
  static int port_;
};

TempDir* ServerTest::dir_ = nullptr;
LogCapture* ServerTest::capture_ = nullptr;
wefta::Server* ServerTest::server_ = nullptr;
int ServerTest::port_ = 0;

// Checks how a path is put together from application, controller and method, and which class's
// handler answers when both base and derived class declare it.
TEST_F(ServerTest, ControllerRoutesIncludeBaseHandlers) {
  Client c(port_);
  struct Case {
    std::string path;
    int status;
    std::string body;
  } cases[] = {
      {"/test-a/items/ping", 200, "\"pong\"\n"},
      {"/test-a/items/who", 200, "items"},           // the controller's own handler wins
      {"/test-a/masterregion/who", 200, "base"},     // base handler, whole type name as segment
      {"/test-a/masterregion/ping?x=1", 200, "\"pong\"\n"},
      {"/test-a/masterregion/getdata", 200, "data"},
      {"/test-b/session/ping", 200, "\"pong\"\n"},   // capital letters: lower-cased prefix
      {"/about", 200, "about"},
  };
  for (const auto& tc : cases) {
    Response r = c.Get(tc.path);
    EXPECT_EQ(r.status, tc.status) << tc.path;
    EXPECT_EQ(r.body, tc.body) << tc.path;
  }
  Response r = c.Get("/test-a/items/settings");
  EXPECT_EQ(r.headers.Get("Content-Type"), "application/json; charset=utf-8");
  // The whole text is compared, so the order of keys, the order of the include files and the
  // closing line feed are all part of the expectation.
  EXPECT_EQ(r.body,
            "{\"App\":\"test-a\",\"Controller\":\"items\",\"Includes\":[\"_layout.html\",\"_menu.html\","
            "\"items/_part.html\"],\"Method\":\"Settings\"}\n");
}

// An application's route gate answers before the handler: a refusal is the answer and the handler does
// not run; what the gate lets through is the handler's; another application's routes know no gate.
TEST_F(ServerTest, TheApplicationsGateAnswersBeforeTheHandler) {
  Client c(port_);
  // The counter is global and may already have been raised, so the test compares with its earlier
  // value instead of with zero.
  const int before = gClosedRuns.load();
  Response closed = c.Get("/test-b/gated/closed");
  EXPECT_EQ(closed.status, 200);
  EXPECT_EQ(closed.body, "refused by the gate");
  EXPECT_EQ(gClosedRuns.load(), before);
  EXPECT_EQ(c.Get("/test-b/gated/open").body, "open");
  EXPECT_EQ(c.Get("/test-a/items/who").body, "items");
}

// Matching is exact in letter case and in the closing slash. Each of the three paths misses its
// route by one detail, reaches the root handler and, without a login, is sent to the sign-in page.
TEST_F(ServerTest, UnknownAndMiscasedPathsFallToTheRootRoute) {
  Client c(port_);
  for (std::string path : {"/Test-A/items/ping", "/test-a/items/nothing", "/test-a/items/ping/"}) {
    Response r = c.Get(path);
    EXPECT_EQ(r.status, 307) << path;
    // The message carries the requested path as it was sent, with spaces and the apostrophe left
    // unencoded in the field.
    EXPECT_EQ(r.headers.Get("Location"),
              "/main/auth/login?NotAllowed=You don't have permission to access requested page " + path)
        << path;
  }
}

TEST_F(ServerTest, RootRedirectsWithoutLogin) {
  Client c(port_);
  Response r = c.Get("/");
  EXPECT_EQ(r.status, 307);
  EXPECT_EQ(r.headers.Get("Location"), "/main/auth/login");
  // The query is left out of the message: "?x=1" is sent, but the expected text ends at the path.
  r = c.Get("/main/nothing?x=1");
  EXPECT_EQ(r.status, 307);
  EXPECT_EQ(r.headers.Get("Location"),
            "/main/auth/login?NotAllowed=You don't have permission to access requested page /main/nothing");
  EXPECT_EQ(r.headers.Values("Set-Cookie").size(), 0u) << "a redirect carries no cookies";
  // Where an application's sign-out and session gate send the browser: the sign-in page, no warning.
  for (const char* signIn : {"/login/default", "/acluser/default", "/Login/Default?x=1"}) {
    r = c.Get(signIn);
    EXPECT_EQ(r.status, 307) << signIn;
    EXPECT_EQ(r.headers.Get("Location"), "/main/auth/login") << signIn;
  }
  // One letter more than a known sign-in address, so the comparison must cover the whole path and
  // not just its beginning.
  r = c.Get("/login/defaults");
  EXPECT_EQ(r.headers.Get("Location"),
            "/main/auth/login?NotAllowed=You don't have permission to access requested page /login/defaults");
  // Addresses below /page/ get a plain 404 instead of the redirect, even without a login.
  r = c.Get("/page/report?x=1");
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.body, "404 Page not found\n");
}

// The same root handler with a login: "/" leads to the configured landing page, and /duv-ev to the
// address kept in the session by SetLogin.
TEST_F(ServerTest, RootRedirectsWithLogin) {
  Client c(port_);
  std::string cookie = LoginCookie(c, "?redirect=/duv-ev/dashboard/default");
  Response r = c.Get("/", {cookie});
  EXPECT_EQ(r.status, 307);
  EXPECT_EQ(r.headers.Get("Location"), "/main/dashboard/default");
  r = c.Get("/duv-ev", {cookie});
  EXPECT_EQ(r.status, 307);
  EXPECT_EQ(r.headers.Get("Location"), "/duv-ev/dashboard/default");
  // Any other address with a login: a page saying that nothing is there, with the path escaped.
  struct Case {
    std::string url, shown;
  };
  // "/?x=1" is listed because the landing redirect holds for the bare root; with a query it counts
  // as an unknown address. The last case proves that the path is escaped before it enters the
  // page.
  for (const Case& t : std::vector<Case>{{"/?x=1", "<code>/</code>"},
                                         {"/anything/else", "<code>/anything/else</code>"},
                                         {"/a<b>c", "<code>/a&lt;b&gt;c</code>"}}) {
    r = c.Get(t.url, {cookie});
    EXPECT_EQ(r.status, 404) << t.url;
    EXPECT_EQ(r.headers.Get("Content-Type"), "text/html; charset=utf-8") << t.url;
    EXPECT_NE(r.body.find("<title>PXQ \u2013 Page not found</title>"), std::string::npos) << r.body;
    EXPECT_NE(r.body.find(t.shown), std::string::npos) << r.body;
    EXPECT_NE(r.body.find("href=\"/main/dashboard/index\""), std::string::npos) << r.body;
  }
}

// The login here stores no "redirect" value. The root handler's failure has to end as a 500 with a
// log line and must not take the server down.
TEST_F(ServerTest, RootDuvEvWithoutRedirectTextFailsGuarded) {
  Client c(port_);
  std::string cookie = LoginCookie(c);
  Response r = c.Get("/duv-ev", {cookie});
  EXPECT_EQ(r.status, 500);
  EXPECT_TRUE(capture_->WaitFor("Panic error detected: the session value \"redirect\" is not a text"));
}

TEST_F(ServerTest, MaintenanceActionsNeedAnActiveAccessSession) {
  // Raised on the server's threads and read here, hence atomic. Its value shows whether an action
  // ran, whatever status was answered.
  std::atomic<int> ran{0};
  webapp::Portal().GetRest = [&](wefta::WebContext& k) -> std::pair<toolkit::Value, toolkit::Error> {
    ++ran;
    return {toolkit::Value(toolkit::M{{"param", k.Query("param")}}), toolkit::Error()};
  };
  webapp::Portal().ClearDuplicateInitiative = [&](wefta::WebContext&) -> std::pair<toolkit::Value, toolkit::Error> {
    ++ran;
    return {toolkit::Value(toolkit::M{{"removed", 2}}), toolkit::Error()};
  };
  Client c(port_);
  // Without a login: the login page, nothing runs.
  Response r = c.Get("/web-cb/getrest?param=x");
  EXPECT_EQ(r.status, 307);
  // A login, but no access control to confirm it: refused.
  std::string cookie = LoginCookie(c);
  // The session does hold a "sessionid", but no IsSessionActive is installed yet. A missing check
  // must count as a refusal, not as consent.
  r = c.Get("/web-cb/getrest?param=x", {cookie});
  EXPECT_EQ(r.status, 307);
  EXPECT_EQ(ran.load(), 0);

  // From here on the login is confirmed, and the same cookie that was just refused is accepted.
  webapp::Portal().IsSessionActive = [](wefta::WebContext& k) {
    return toolkit::ToString(k.Session("sessionid")) == "acl-session-1";
  };
  r = c.Get("/web-cb/getrest?param=x", {cookie});
  EXPECT_EQ(r.status, 200);
  // The action's value is sent as indented JSON, so the expected text is made by the same toolkit
  // function.
  EXPECT_EQ(r.body, toolkit::JsonStringIndent(toolkit::Value(toolkit::M{{"param", "x"}})));
  EXPECT_EQ(ran.load(), 1);

  // The action that deletes records: POST and an administrator only.
  r = c.Get("/web-cb/ClearDuplicateInitiative", {cookie});
  EXPECT_EQ(r.status, 405);
  // The method is right now, but no administrator check is installed, so the request is redirected
  // and the count stays at 1.
  r = c.Do("POST", "/web-cb/clearduplicateinitiative", {cookie});
  EXPECT_EQ(r.status, 307);
  EXPECT_EQ(ran.load(), 1);
  webapp::Portal().IsAdministrator = [](wefta::WebContext&) { return true; };
  r = c.Do("POST", "/web-cb/clearduplicateinitiative", {cookie});
  EXPECT_EQ(r.status, 200);
  // The count alone would not show which action ran; the "removed" value belongs to the clearing
  // one.
  EXPECT_NE(r.body.find("\"removed\": 2"), std::string::npos) << r.body;
  EXPECT_EQ(ran.load(), 2);
}

// The banner is fixed text without a line feed at its end, the same for a query and for a POST
// with a body.
TEST_F(ServerTest, StatusAnswersTheBanner) {
  Client c(port_);
  for (std::string path : {"/status", "/status?x=1"}) {
    Response r = c.Get(path);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "Wefta Server v1.0");
  }
  Response r = c.Do("POST", "/status", {}, "x=1");
  EXPECT_EQ(r.body, "Wefta Server v1.0");
}

TEST_F(ServerTest, StopWithoutActiveAccessSessionStopsNothing) {
  // (This suite's server does not let loopback callers stop it without a session.)
  Client c(port_);
  Response r = c.Get("/stop");
  EXPECT_EQ(r.status, 403);
  std::string cookie = LoginCookie(c);
  // This suite installs no access control, so even a valid session cannot be confirmed.
  r = c.Get("/stop", {cookie});  // a login the access control cannot confirm
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r.body, "403 Forbidden\n");
  // A status request afterwards is the real proof that neither refusal began a stop.
  EXPECT_EQ(c.Get("/status").status, 200);
}

// Writes the session through one application and reads it through another, checking the cookie's
// attributes on the way.
TEST_F(ServerTest, SessionIsSharedAcrossApplications) {
  Client c(port_);
  Response r = c.Get("/test-a/items/setlogin?id=abc");
  std::string whole;
  std::string token = SetCookieValue(r, "WeftaSessionId", &whole);
  ASSERT_EQ(token.size(), 32u);
  EXPECT_NE(whole.find("; Path=/"), std::string::npos) << whole;
  EXPECT_NE(whole.find("; HttpOnly"), std::string::npos) << whole;
  EXPECT_NE(whole.find("; SameSite=Lax"), std::string::npos) << whole;
  // The test server speaks plain HTTP, where a cookie marked Secure would not be sent back by a
  // browser.
  EXPECT_EQ(whole.find("Secure"), std::string::npos) << whole;
  size_t at = whole.find("Expires=");
  ASSERT_NE(at, std::string::npos);
  int64_t expires = 0;
  // "Expires=" is 8 characters long and an HTTP date is always 29, which gives the offset and the
  // length of the cut.
  ASSERT_TRUE(wefta::ParseHttpDate(whole.substr(at + 8, 29), &expires));
  int64_t ahead = expires - toolkit::Time::Now().UnixSec();
  // 30 days are 2,592,000 seconds. The 60 seconds of tolerance cover the time between the making
  // of the cookie and this line.
  EXPECT_NEAR(static_cast<double>(ahead), 30.0 * 86400, 60);

  r = c.Get("/test-b/session/read", {"Cookie: WeftaSessionId=" + token});
  EXPECT_EQ(r.body, "abc");
  // The token stays the same while the cookie is sent again, which moves its expiry forward with
  // use.
  EXPECT_EQ(SetCookieValue(r, "WeftaSessionId"), token) << "the cookie is renewed";
  // No cookie: the default.
  r = c.Get("/test-b/session/read");
  EXPECT_EQ(r.body, "none");
}

// The id has the right length but was not issued by the server. Taking it over would let a client
// choose its own session id, so a new one must come back.
TEST_F(ServerTest, InventedSessionIdGetsAFreshOne) {
  Client c(port_);
  Response r = c.Get("/test-b/session/read", {"Cookie: WeftaSessionId=AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"});
  std::string token = SetCookieValue(r, "WeftaSessionId");
  EXPECT_EQ(token.size(), 32u);
  EXPECT_NE(token, "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
  EXPECT_EQ(r.body, "none");
}

TEST_F(ServerTest, OneSessionCookiePerRequestAndNoneWithARedirect) {
  Client c(port_);
  Response r = c.Get("/test-a/items/twice");
  ASSERT_EQ(r.headers.Values("Set-Cookie").size(), 1u);
  // The handler answers the token it saw, so this ties the cookie to the session that was really
  // used.
  EXPECT_EQ(SetCookieValue(r, "WeftaSessionId"), r.body);
  r = c.Get("/test-a/items/away");
  EXPECT_EQ(r.status, 307);
  EXPECT_EQ(r.headers.Get("Location"), "/elsewhere");
  EXPECT_TRUE(r.headers.Values("Set-Cookie").empty());
}

// The body must be the plain 500 text without the "partial output" the handler had written, and
// the connection must stay usable for the next request.
TEST_F(ServerTest, HandlerFailureAnswers500AndServerGoesOn) {
  Client c(port_);
  Response r = c.Get("/test-a/items/boom");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, "500 Internal Server Error\n");
  EXPECT_TRUE(capture_->WaitFor("Panic error detected: boom in handler"));
  r = c.Get("/test-a/items/ping");  // same connection
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "\"pong\"\n");
}

TEST_F(ServerTest, BlockingHandlerHoldsUpOnlyItsOwnRequest) {
  std::promise<void> release;
  // Set before the request goes out, because the handler reads the pointer as soon as it runs.
  gRelease = &release;
  Client slow(port_), fast(port_);
  // Sent raw, since Do would wait for the answer and block this thread. SendAll opens the
  // connection by itself when there is none.
  ASSERT_TRUE(slow.SendAll("GET /test-a/slow/wait HTTP/1.1\r\nHost: x\r\n\r\n"));
  // Several requests while the slow handler blocks its thread: every one is answered.
  for (int i = 0; i < 20; ++i) {
    Response r = fast.Get("/test-a/items/ping");
    ASSERT_TRUE(r.ok) << i;
    EXPECT_EQ(r.body, "\"pong\"\n");
  }
  // Released after the twenty answers, so they cannot have been served behind a finished slow
  // handler.
  release.set_value();
  // Waiting for this answer also keeps the local promise alive until the handler is done with it.
  Response r = slow.ReadResponse();
  EXPECT_EQ(r.body, "released");
  gRelease = nullptr;
}

// Proves an absence, which needs a later event to wait for: the line of the third request marks
// the point at which the second one's would have been written.
TEST_F(ServerTest, RequestLogLineUnlessSwitchedOff) {
  Client c(port_);
  c.Get("/test-a/items/who?trace=line1");
  c.Get("/test-a/items/quiet?trace=line2");
  c.Get("/test-a/items/who?trace=line3");
  // The line starts with the configured address, port 0 included, then the request's address and
  // the client's. The client's port changes, so the expected text stops at the colon.
  EXPECT_TRUE(capture_->WaitFor("127.0.0.1:0/test-a/items/who?trace=line1 127.0.0.1:"));
  // The requests ran one after the other: once the third one's line is there, the second's would be too.
  EXPECT_TRUE(capture_->WaitFor("127.0.0.1:0/test-a/items/who?trace=line3 127.0.0.1:"));
  EXPECT_EQ(capture_->Count("trace=line2"), 0);
}

TEST_F(ServerTest, JsonPayloadsAndForms) {
  Client c(port_);
  // Two JSON values stand in one body; the answer shows that the first is decoded and the second
  // does not turn into an error.
  Response r = c.Do("POST", "/test-a/items/payload", {"Content-Type: application/json"}, "{\"n\": 5} {\"n\": 6}");
  EXPECT_EQ(r.body, "{\"N\":5,\"Type\":\"float64\"}\n");
  r = c.Do("POST", "/test-a/items/payload", {}, "");
  auto [v, err] = toolkit::ParseJson(r.body);
  std::string e = v.AsM().GetString("Error");
  // Checks just the prefix; the rest of the message comes from the decoder.
  EXPECT_EQ(e.rfind("Payload Decode Error: ", 0), 0u) << e;
  // The closing brace is missing, so decoding fails with a password-like text in the body. Errors
  // reach clients and logs, so they must not quote it.
  r = c.Do("POST", "/test-a/items/payload", {}, "{\"password\": \"hunter2\"");
  EXPECT_EQ(r.body.find("hunter2"), std::string::npos) << "the body never appears in errors: " << r.body;
  r = c.Do("POST", "/test-a/items/record", {}, "{\"name\":\"ann\",\"AGE\":42}");
  EXPECT_EQ(r.body, "{\"Age\":42,\"Error\":\"\",\"Name\":\"ann\"}\n");

  // "n" stands in the address and twice in the form. The answer reports its type, json.Number,
  // which differs from the float64 of a JSON payload.
  r = c.Do("POST", "/test-a/items/forms?a=query&n=7", {"Content-Type: application/x-www-form-urlencoded"},
           "a=body&n=5&n=9");
  EXPECT_EQ(r.body, "{\"Def\":\"dflt\",\"Error\":\"\",\"Form\":\"body\",\"Query\":\"query\",\"Type\":\"json.Number\"}\n");
}

TEST_F(ServerTest, JsonEscapesHtmlCharacters) {
  Client c(port_);
  Response r = c.Get("/test-a/items/html");
  EXPECT_EQ(r.body, "\"\\u003cb\\u003e\\u0026\\u003c/b\\u003e\"\n");
}

TEST_F(ServerTest, TemplatePagesAndTheirFailures) {
  Client c(port_);
  Response r = c.Get("/test-a/items/page");
  EXPECT_EQ(r.status, 200);
  // The view's output replaces {{.Content}} in the layout, so both files have to be found and
  // rendered in this order.
  EXPECT_EQ(r.body, "<html><body><h1>Hello</h1></body></html>");
  EXPECT_EQ(r.headers.Get("Content-Type"), "text/html; charset=utf-8");
  r = c.Get("/test-a/items/missing?trace=view");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, "500 Internal Server Error\n");
  // A failed rendering must still write the request's log line, so that the failure can be traced
  // to an address.
  EXPECT_TRUE(capture_->WaitFor("/test-a/items/missing?trace=view 127.0.0.1:"));
}

TEST_F(ServerTest, SmallMultipartUploadStaysInMemory) {
  Client c(port_);
  // The boundary starts with dashes of its own. With the two dashes of the delimiter in front, the
  // parser must not mistake one for the other.
  std::string b = "----wefta-boundary";
  std::string body = "--" + b + "\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\nQ3 report\r\n--" + b +
                     "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.csv\"\r\n"
                     "Content-Type: text/csv\r\n\r\nx,y\r\n1,2\r\n--" + b + "--\r\n";
  Response r = c.Do("POST", "/test-a/items/upload", {"Content-Type: multipart/form-data; boundary=" + b}, body);
  // Size is 8: "x,y", a line break of two bytes and "1,2". The line break before the closing
  // delimiter belongs to the delimiter and is not counted.
  EXPECT_EQ(r.body,
            "{\"Content\":\"x,y\\r\\n1,2\",\"Filename\":\"a.csv\",\"FormTitle\":\"Q3 report\",\"OnDisk\":false,"
            "\"Size\":8,\"Title\":\"Q3 report\"}\n");
  // The body ends without the closing delimiter, so a cut-off upload must be reported as an error
  // and not taken as complete.
  r = c.Do("POST", "/test-a/items/upload", {"Content-Type: multipart/form-data; boundary=" + b},
           "--" + b + "\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\nno end");
  EXPECT_NE(r.body.find("Unable to parse: multipart:"), std::string::npos) << r.body;
}

namespace {
#if defined(__SANITIZE_ADDRESS__)
// Under the address sanitizer freed memory sits in quarantine, so the process's resident size says
// nothing about live memory: the sanitizer's count of allocated bytes, sampled, is the measure.
class PeakMemory {
 public:
  // base_ is declared before peak_, so it is already set when peak_ takes its first value from it.
  // The sampler starts in the body, when all members exist.
  PeakMemory() : base_(static_cast<int64_t>(__sanitizer_get_current_allocated_bytes())), peak_(base_) {
    sampler_ = std::thread([this] {
      while (!done_.load()) {
        int64_t now = static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
        // The sampler is the one writer of peak_ while it runs, so a load followed by a store
        // cannot lose an update.
        if (now > peak_.load()) peak_.store(now);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  ~PeakMemory() { Stop(); }
  // Joins the sampler first, so the peak is final when it is read. The shift by 20 turns bytes
  // into MiB.
  int64_t GrowthMb() {
    Stop();
    return (peak_.load() - base_) >> 20;
  }

 private:
  // May run twice, from GrowthMb and from the destructor. The joinable test makes the second call
  // do nothing.
  void Stop() {
    done_.store(true);
    if (sampler_.joinable()) sampler_.join();
  }
  int64_t base_;
  std::atomic<int64_t> peak_;
  std::atomic<bool> done_{false};
  std::thread sampler_;
};
#else
// Reads the peak resident size in kB from the process's status. The number is cut after the six
// characters of "VmHWM:", and stoll skips the blanks before it and stops at the unit. Without such
// a line the result is 0.
int64_t PeakRssKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6));
  return 0;
}
// The growth of the process's peak resident size.
class PeakMemory {
 public:
  PeakMemory() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";  // resets the peak figure where the kernel allows it
    clear.close();
    // Read after the reset. Where the reset has no effect, the base is the old peak, and growth is
    // then measured from there.
    base_ = PeakRssKb();
  }
  int64_t GrowthMb() { return (PeakRssKb() - base_) / 1024; }

 private:
  int64_t base_ = 0;
};
#endif
// Makes each byte computable from its position, so neither side has to keep the 100 MiB. The
// second term shifts the letters by one every 4099 bytes: position 0 gives 'a', position 1 'h',
// and position 4099 'q' where the first term alone would give 'p'. A lost or swapped block
// therefore shows up.
char PatternByte(uint64_t i) { return static_cast<char>('a' + (i * 7 + i / 4099) % 26); }
}  // namespace

// Sends the body in pieces and checks three things: the answer, the memory used on the way, and
// the stored file. Client and server share this process, so the client must not hold the body in
// memory either.
TEST_F(ServerTest, HundredMegabyteUploadIsStreamedToDisk) {
  PeakMemory memory;
  const uint64_t size = 100ULL << 20;
  std::string b = "xYzBoundary42";
  std::string head = "--" + b + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"big.bin\"\r\n\r\n";
  std::string tail = "\r\n--" + b + "--\r\n";
  std::string target = (dir_->Path() / "stored.bin").string();
  Client c(port_);
  ASSERT_TRUE(c.Connect());
  // Written by hand because Do takes the body as one string. The announced length has to cover the
  // part's head, the 100 MiB and the closing delimiter, or the server would stop early or wait for
  // more.
  std::string req = "POST /test-a/items/upload?saveto=" + target + " HTTP/1.1\r\nHost: x\r\n"
                    "Content-Type: multipart/form-data; boundary=" + b + "\r\nContent-Length: " +
                    std::to_string(head.size() + size + tail.size()) + "\r\n\r\n" + head;
  ASSERT_TRUE(c.SendAll(req));
  std::string chunk(1 << 20, '\0');
  for (uint64_t sent = 0; sent < size; sent += chunk.size()) {
    // The pattern continues across chunks through the offset already sent; starting anew in each
    // chunk would hide swapped chunks.
    for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = PatternByte(sent + i);
    ASSERT_TRUE(c.SendAll(chunk));
  }
  ASSERT_TRUE(c.SendAll(tail));
  Response r = c.ReadResponse();
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.body,
            "{\"Filename\":\"big.bin\",\"FormTitle\":\"\",\"OnDisk\":true,\"SaveError\":\"\",\"Size\":104857600,"
            "\"Title\":\"\"}\n");
  // Taken right after the answer, before the file is read back, so the check below does not count
  // in the figure.
  int64_t growthMb = memory.GrowthMb();
  // Holding the body in memory would cost at least 100 MB, so a limit of 40 tells streaming from
  // buffering with room for ordinary allocations.
  EXPECT_LT(growthMb, 40) << "peak memory grew by " << growthMb << " MB";
  ASSERT_EQ(fs::file_size(target), size);
  std::ifstream in(target, std::ios::binary);
  std::string got(1 << 20, '\0');
  bool same = true;
  // Compares 1 MiB at a time and stops at the first difference, so a broken file gives one failure
  // and not millions.
  for (uint64_t pos = 0; pos < size && same; pos += got.size()) {
    in.read(got.data(), static_cast<std::streamsize>(got.size()));
    for (size_t i = 0; i < got.size(); ++i)
      if (got[i] != PatternByte(pos + i)) {
        same = false;
        break;
      }
  }
  EXPECT_TRUE(same);
  fs::remove(target);
  // Nothing is left behind in the upload folder.
  EXPECT_TRUE(fs::is_empty(dir_->Path() / "uploads"));
}

// The body is held back until the interim answer has arrived. A server that waited for the body
// first would leave both sides waiting.
TEST_F(ServerTest, ExpectContinueIsAnsweredBeforeTheBody) {
  Client c(port_);
  ASSERT_TRUE(c.Connect());
  std::string body = "{\"n\": 3}";
  ASSERT_TRUE(c.SendAll("POST /test-a/items/payload HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\n\r\n"));
  // ReadInterim returns the 100 itself; ReadResponse would skip it and wait for the final answer.
  Response interim = c.ReadInterim();
  EXPECT_EQ(interim.status, 100);
  ASSERT_TRUE(c.SendAll(body));
  Response r = c.ReadResponse();
  EXPECT_EQ(r.body, "{\"N\":3,\"Type\":\"float64\"}\n");
}

// A header field of 20,000 characters has to pass and one of 100,000 must be refused with 431, so
// the limit lies between them.
TEST_F(ServerTest, HeaderSizeLimit) {
  Client c(port_);
  Response r = c.Get("/status", {"X-Big: " + std::string(20000, 'h')});
  EXPECT_EQ(r.status, 200);
  r = c.Get("/status", {"X-Big: " + std::string(100000, 'h')});
  EXPECT_EQ(r.status, 431);
}

// Just the header is sent. The 413 must come from the announced length alone, without waiting for
// a body.
TEST_F(ServerTest, BodyAboveTheLimitIsRefused) {
  Client c(port_);
  ASSERT_TRUE(c.Connect());
  ASSERT_TRUE(c.SendAll("POST /test-a/items/payload HTTP/1.1\r\nHost: x\r\nContent-Length: 999999999999\r\n\r\n"));
  Response r = c.ReadResponse();
  EXPECT_EQ(r.status, 413);
}

// These requests leave it unclear where the message ends or what it asks for. After such an answer
// the connection cannot be reused, so besides the status the close is checked too.
TEST_F(ServerTest, MalformedRequestsGetAStatusLineAndAClose) {
  struct Case {
    const char* what;
    std::string request;
    int status;
  };
  const std::string post = "POST /test-a/items/payload HTTP/1.1\r\nHost: x\r\n";
  // The request with the NUL is built with its length, 34 bytes, because a string made from the
  // bare literal would end at the NUL.
  const Case cases[] = {
      {"a method with a bad character", "GE(T / HTTP/1.1\r\nHost: x\r\n\r\n", 400},
      {"an unknown method", "FROB /status HTTP/1.1\r\nHost: x\r\n\r\n", 501},
      {"lines ended by LF alone", "GET /status HTTP/1.1\nHost: x\n\n", 400},
      {"a length and chunks at once", post + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", 400},
      {"two lengths", post + "Content-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", 400},
      {"a negative length", post + "Content-Length: -1\r\n\r\n", 400},
      {"a chunk size that is no number", post + "Transfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n", 400},
      {"a NUL in the path", std::string("GET /sta\0tus HTTP/1.1\r\nHost: x\r\n\r\n", 34), 400},
      {"an escaped NUL in the path", "GET /sta%00tus HTTP/1.1\r\nHost: x\r\n\r\n", 400},
  };
  // A new connection for each case, since the server is expected to close the one before.
  for (const Case& tc : cases) {
    Client c(port_);
    ASSERT_TRUE(c.Connect());
    ASSERT_TRUE(c.SendAll(tc.request)) << tc.what;
    Response r = c.ReadResponse();
    EXPECT_EQ(r.status, tc.status) << tc.what;
    EXPECT_TRUE(wefta::EqualFold(r.headers.Get("Connection"), "close")) << tc.what;
  }
  Client after(port_);
  EXPECT_EQ(after.Get("/status").status, 200) << "the server goes on";
}

// A server of its own with small body limits and a route that answers the size of the body it got.
struct SinkServer {
  // Declared before the server, so it is destroyed after it and the log stays valid to the end.
  LogCapture capture;
  wefta::Server server;
  // dataLimit bounds a single ordinary body, inFlight the sum of the bodies being received at one
  // time. Both are set before Start.
  SinkServer(uint64_t dataLimit, uint64_t inFlight) {
    server.SetLog(capture.Log());
    server.Address = "127.0.0.1:0";
    server.Limits.threads = 2;
    server.Limits.dataBodyLimit = dataLimit;
    server.Limits.inFlightBodyLimit = inFlight;
    // Two paths with the same handler, so that a difference in the answers comes from the limits
    // and not from the route.
    for (const char* path : {"/sink", "/login"})
      server.Route(path, [](wefta::WebContext& k) -> toolkit::Value {
        k.Config.OutputType = wefta::OutputHTML;
        return toolkit::Value(std::to_string(k.Request->Body.size()));
      });
    // A limit for this path alone, tighter than the data limit of 1000 that the tests pass in.
    server.LimitBody("/login", 10);
    // EXPECT and not ASSERT, because the ASSERT form returns from the function and cannot be used
    // in a constructor.
    EXPECT_FALSE(server.Start());
  }
  ~SinkServer() { server.Close(); }
};

// Builds the request as raw text. Lines given in `extra` must each end with their own line break,
// as they are placed directly before Content-Length.
std::string Post(const std::string& path, const std::string& body, const std::string& extra = "") {
  return "POST " + path + " HTTP/1.1\r\nHost: x\r\n" + extra + "Content-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}
// Sends the body as one chunk followed by the closing zero chunk. The size is written in
// hexadecimal: 11 bytes become "b" and 1001 become "3e9".
std::string Chunked(const std::string& path, const std::string& body) {
  char size[32];
  std::snprintf(size, sizeof size, "%zx", body.size());
  return "POST " + path + " HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" + size + "\r\n" + body +
         "\r\n0\r\n\r\n";
}

// With the access log turned off no request writes its line; the server's other lines still go out.
TEST(ServerAccessLog, TurnedOffNoRequestWritesItsLine) {
  LogCapture capture;
  wefta::Server server;
  server.SetLog(capture.Log());
  // Turned off before Start, so no request can slip through with its line.
  server.SetAccessLog(false);
  server.Address = "127.0.0.1:0";
  server.Route("/plain", [](wefta::WebContext& k) -> toolkit::Value {
    k.Config.OutputType = wefta::OutputHTML;
    return toolkit::Value("plain");
  });
  server.Route("/boom", [](wefta::WebContext&) -> toolkit::Value { throw std::runtime_error("marker-boom"); });
  ASSERT_FALSE(server.Start());
  Client c(server.Port());
  EXPECT_EQ(c.Get("/plain?trace=off-line").body, "plain");
  // This request's trace is not checked; it is made for its failure line, which gives the test
  // something to wait for.
  c.Get("/boom?trace=after");
  // The failure's line comes after the first request's would have.
  EXPECT_TRUE(capture.WaitFor("marker-boom"));
  EXPECT_EQ(capture.Count("trace=off-line"), 0);
  server.Close();
}

// Tests both sides of each limit: 10 and 11 bytes for the login form, 1000 and 1001 for data. The
// chunked cases announce no total length, so there the server has to count while it reads.
TEST(ServerBodyLimits, EachRouteKindHasItsLimitWhateverTheFraming) {
  SinkServer s(1000, 1 << 20);
  struct Case {
    const char* what;
    std::string request;
    int status;
  };
  const Case cases[] = {
      {"a login form within its limit", Post("/login", std::string(10, 'a')), 200},
      {"a login form over its limit", Post("/login", std::string(11, 'a')), 413},
      {"a chunked login form over its limit", Chunked("/login", std::string(11, 'a')), 413},
      {"a data body within the limit", Post("/sink", std::string(1000, 'a')), 200},
      {"a data body over the limit", Post("/sink", std::string(1001, 'a')), 413},
      {"a chunked data body over the limit", Chunked("/sink", std::string(1001, 'a')), 413},
      {"an upload may be larger", Post("/sink", "--b\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\n" +
                                                   std::string(5000, 'u') + "\r\n--b--\r\n",
                                       "Content-Type: multipart/form-data; boundary=b\r\n"),
       200},
  };
  // A new client for each case, so that a refusal which ends the connection does not affect the
  // next one.
  for (const Case& tc : cases) {
    Client c(s.server.Port());
    ASSERT_TRUE(c.Connect());
    ASSERT_TRUE(c.SendAll(tc.request)) << tc.what;
    EXPECT_EQ(c.ReadResponse().status, tc.status) << tc.what;
  }
}

TEST(ServerBodyLimits, AClientStillSendingARefusedBodyReadsItsAnswer) {
  // The answer goes out while megabytes of the body are still on their way: the server keeps reading
  // and dropping them, so the client's sending ends and the 413 is not lost to a reset.
  SinkServer s(1000, 1 << 20);
  // The body is 4 MiB against a limit of 1000 bytes. With a length the server can refuse at once;
  // with chunks it finds out from the chunk itself.
  for (const std::string& request : {Post("/sink", std::string(4u << 20, 'a')),
                                     Chunked("/sink", std::string(4u << 20, 'a'))}) {
    Client c(s.server.Port());
    ASSERT_TRUE(c.Connect());
    // True means that the whole request could be sent, which shows the server kept accepting data
    // after its decision.
    EXPECT_TRUE(c.SendAll(request));
    EXPECT_EQ(c.ReadResponse().status, 413);
  }
}

TEST(ServerBodyLimits, BodiesInFlightTogetherHaveABudgetBeyondWhichRequestsGet503) {
  // Each body is below the single limit of 1000, so the 503 can only come from the shared budget
  // of 100.
  SinkServer s(1000, 100);
  Client first(s.server.Port()), second(s.server.Port());
  ASSERT_TRUE(first.Connect());
  // The first body's header is read and its 80 bytes reserved once the server asks for the body.
  ASSERT_TRUE(first.SendAll("POST /sink HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 80\r\n\r\n"));
  // The interim answer is the signal that the 80 bytes are counted. Without waiting for it the
  // second request might arrive first and be accepted.
  ASSERT_EQ(first.ReadInterim().status, 100);
  ASSERT_TRUE(second.Connect());
  ASSERT_TRUE(second.SendAll(Post("/sink", std::string(30, 'b'))));
  Response refused = second.ReadResponse();
  EXPECT_EQ(refused.status, 503) << "80 + 30 bytes would pass the budget of 100";
  // The refusal of the second request must leave the first untouched: its body is still accepted
  // and counted in full.
  ASSERT_TRUE(first.SendAll(std::string(80, 'a')));
  Response done = first.ReadResponse();
  EXPECT_EQ(done.status, 200);
  EXPECT_EQ(done.body, "80");
  // The first body's bytes are given back once it was served.
  Client third(s.server.Port());
  ASSERT_TRUE(third.Connect());
  // The same 30 bytes that were refused before. They fit now because the earlier reservation has
  // ended.
  ASSERT_TRUE(third.SendAll(Post("/sink", std::string(30, 'b'))));
  Response later = third.ReadResponse();
  EXPECT_EQ(later.status, 200);
  EXPECT_EQ(later.body, "30");
}

// A read time-out alone does not help here, since each byte starts it anew. The deadline counts
// for the body as a whole.
TEST(ServerBodyDeadline, ABodyThatTricklesInIsCutOffAtItsDeadline) {
  LogCapture capture;
  wefta::Server server;
  server.SetLog(capture.Log());
  server.Limits.threads = 2;
  server.Address = "127.0.0.1:0";
  server.Limits.bodyDeadlineSeconds = 1;  // every piece comes well within the read time-out
  server.Route("/sink", [](wefta::WebContext& k) -> toolkit::Value {
    k.Config.OutputType = wefta::OutputHTML;
    return toolkit::Value(std::to_string(k.Request->Body.size()));
  });
  ASSERT_FALSE(server.Start());
  Client c(server.Port());
  ASSERT_TRUE(c.Connect());
  ASSERT_TRUE(c.SendAll("POST /sink HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n"));
  // One byte every 20 ms would take half an hour; the server must drop the connection long before (the
  // loop gives up after a minute).
  bool dropped = false;
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       !dropped && std::chrono::steady_clock::now() < end;) {
    // A send can still succeed shortly after the server has closed, so the loop goes on until one
    // fails. The client does not reconnect here, because its descriptor stays open after a failed
    // send.
    dropped = !c.SendAll("x");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the pace of the trickle
  }
  EXPECT_TRUE(dropped);
  server.Close();
}

namespace {
// Unpacks a gzip body in one call. The output has room for 64 KiB, plenty for the 512 bytes of the
// test file; a longer, cut-off or damaged stream does not reach its end and gives the marker text
// instead.
std::string Gunzip(const std::string& in) {
  z_stream z{};
  // 15 is the largest window, and adding 16 makes zlib expect a gzip header and trailer, so a bare
  // deflate stream is rejected.
  inflateInit2(&z, 15 + 16);
  std::string out(1 << 16, '\0');
  // zlib's input pointer is not const by default; inflate does not write through it.
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int rc = inflate(&z, Z_FINISH);
  // Cut to the bytes really produced, before inflateEnd releases the stream.
  out.resize(z.total_out);
  inflateEnd(&z);
  return rc == Z_STREAM_END ? out : "<bad gzip>";
}
}  // namespace

// Compression needs both a large enough file and a client that names gzip. The coding's name is
// matched without regard to case and must match whole: "x-gzip" does not count, and neither does
// "*" alone.
TEST_F(ServerTest, StaticFilesNegotiateGzip) {
  Client c(port_);
  struct Case {
    std::string file, acceptEncoding;
    bool gzip;
  } cases[] = {
      {"small.txt", "gzip", false},
      {"big.txt", "gzip", true},
      {"big.txt", "gzip;q=0", false},
      {"big.txt", "deflate, GZIP;q=0.5", true},
      {"big.txt", "*", false},
      {"big.txt", "x-gzip", false},
      {"big.txt", "", false},
      {"big.txt", "gzip;q=0;x=1", true},
  };
  for (const auto& tc : cases) {
    std::vector<std::string> h;
    // An empty value means that the field is left out altogether, not sent without content.
    if (!tc.acceptEncoding.empty()) h.push_back("Accept-Encoding: " + tc.acceptEncoding);
    Response r = c.Get("/test-a/static/" + tc.file, h);
    std::string want(tc.file == "small.txt" ? 511 : 512, tc.file == "small.txt" ? 'a' : 'b');
    EXPECT_EQ(r.status, 200) << tc.acceptEncoding;
    // Expected on the plain answers too: a cache has to know that the same address can come back
    // in another form.
    EXPECT_EQ(r.headers.Get("Vary"), "Accept-Encoding") << tc.acceptEncoding;
    if (tc.gzip) {
      EXPECT_EQ(r.headers.Get("Content-Encoding"), "gzip") << tc.acceptEncoding;
      EXPECT_EQ(Gunzip(r.body), want) << tc.acceptEncoding;
    } else {
      EXPECT_FALSE(r.headers.Has("Content-Encoding")) << tc.acceptEncoding;
      EXPECT_EQ(r.body, want) << tc.acceptEncoding;
      // The length is checked for plain answers, where it must equal the file's size.
      EXPECT_EQ(r.headers.Get("Content-Length"), std::to_string(want.size()));
    }
    EXPECT_EQ(r.headers.Get("Content-Type"), "text/plain; charset=utf-8");
  }
}

TEST_F(ServerTest, StaticFilesRefuseEscapesAndListings) {
  Client c(port_);
  struct Case {
    std::string path;
    int status;
  } cases[] = {
      {"/test-a/static/app.css", 200},
      {"/test-a/static/../../secret.txt", 301},          // cleaned first: falls outside the folder
      {"/test-a/static/sub/%2e%2e/%2e%2e/secret.txt", 301},
      {"/test-a/static/escape.txt", 404},                // a link out of the folder
      {"/test-a/static/sub/", 404},                      // no listing
      {"/test-a/static/sub", 301},
      {"/test-a/static/withindex/", 200},
      {"/test-a/static/none.js", 404},
      {"/test-a/gone/x", 307},                           // a missing folder is not served
  };
  // The client sends each path exactly as written, dots and escapes included, so the cleaning has
  // to happen in the server. Beside the status, the body is checked for any trace of the file
  // outside the folder.
  for (const auto& tc : cases) {
    Response r = c.Get(tc.path);
    EXPECT_EQ(r.status, tc.status) << tc.path;
    EXPECT_EQ(r.body.find("secret"), std::string::npos) << tc.path;
  }
  EXPECT_EQ(c.Get("/test-a/static/app.css").headers.Get("Content-Type"), "text/css; charset=utf-8");
  // This line was written while the suite was being set up; the capture keeps earlier lines.
  EXPECT_TRUE(capture_->WaitFor("Unable to add static test-a/gone from"));
  // A raw ".." that reaches the static handler is refused outright.
  wefta::HttpRequest req;
  // Built by hand and passed straight to the handler, because over HTTP such a path is cleaned and
  // redirected before the handler sees it.
  req.Method = "GET";
  req.Path = "/test-a/static/../secret.txt";
  // The smallest writer the handler can work with. It keeps status, headers and body in memory, so
  // no socket is involved.
  struct Sink : wefta::ResponseWriter {
    wefta::Header h;
    int status = 200;
    bool sent = false;
    std::string body;
    wefta::Header& Headers() override { return h; }
    void WriteHeader(int s) override { status = s, sent = true; }
    std::pair<size_t, toolkit::Error> Write(std::string_view b) override {
      // A write without a header before it counts as sending the header, with the status still at
      // its default of 200.
      sent = true;
      body.append(b);
      return {b.size(), toolkit::Error()};
    }
    bool HeaderSent() const override { return sent; }
  } sink;
  (*server_->GetHandler("/test-a/static/"))(req, sink);
  EXPECT_EQ(sink.status, 400);
}

// Walks through the conditional and partial answers for the 512-byte file.
TEST_F(ServerTest, StaticFilesConditionalAndRangeRequests) {
  Client c(port_);
  Response r = c.Get("/test-a/static/big.txt");
  std::string modified = r.headers.Get("Last-Modified");
  ASSERT_FALSE(modified.empty());
  // The server's own date is sent back unchanged, so the file counts as not modified since then.
  r = c.Get("/test-a/static/big.txt", {"If-Modified-Since: " + modified});
  EXPECT_EQ(r.status, 304);
  EXPECT_EQ(r.body, "");
  // gzip is accepted here, yet the range must refer to the plain file: positions 10 to 19, both
  // included, make ten bytes, and the total is given as 512.
  r = c.Get("/test-a/static/big.txt", {"Range: bytes=10-19", "Accept-Encoding: gzip"});
  EXPECT_EQ(r.status, 206);
  EXPECT_EQ(r.body, std::string(10, 'b'));
  EXPECT_EQ(r.headers.Get("Content-Range"), "bytes 10-19/512");
  // A range without a start counts from the end, so this asks for the last five bytes.
  r = c.Get("/test-a/static/big.txt", {"Range: bytes=-5"});
  EXPECT_EQ(r.body, std::string(5, 'b'));
  // The file ends at position 511, so a range starting at 600 cannot be satisfied.
  r = c.Get("/test-a/static/big.txt", {"Range: bytes=600-"});
  EXPECT_EQ(r.status, 416);
  // The length is announced but no body follows. Do tells the reader about HEAD, which would
  // otherwise wait for 512 bytes.
  r = c.Do("HEAD", "/test-a/static/big.txt");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.headers.Get("Content-Length"), "512");
}

// Opens up to 2000 connections at once against four handler threads, so an idle connection must
// not occupy a thread.
TEST_F(ServerTest, ThousandsOfKeepAliveConnections) {
  rlimit lim;
  getrlimit(RLIMIT_NOFILE, &lim);
  const int want = 2000;
  // Client and server run in one process, so each connection takes two descriptors; the 200 are
  // for everything else. That asks for 4200, raised as far as the hard limit permits.
  if (lim.rlim_cur < 2 * want + 200) {
    lim.rlim_cur = std::min<rlim_t>(lim.rlim_max, 2 * want + 200);
    setrlimit(RLIMIT_NOFILE, &lim);
  }
  // Where the limit cannot be raised the test runs with fewer connections: a limit of 1024 gives
  // (1024 - 200) / 2 = 412.
  int n = static_cast<int>(std::min<rlim_t>(want, (lim.rlim_cur - 200) / 2));
  std::vector<std::unique_ptr<Client>> clients;
  // All connections are opened and all requests sent before the first answer is read, so they
  // really exist at the same time.
  for (int i = 0; i < n; ++i) {
    clients.push_back(std::make_unique<Client>(port_));
    ASSERT_TRUE(clients.back()->Connect()) << i;
    ASSERT_TRUE(clients.back()->SendAll("GET /status HTTP/1.1\r\nHost: x\r\n\r\n"));
  }
  int answered = 0;
  for (auto& cl : clients) answered += cl->ReadResponse().status == 200;
  EXPECT_EQ(answered, n);
  // Every connection is still open for its next request.
  answered = 0;
  // The same clients are used for a second round, again with all requests sent before any answer
  // is read.
  for (auto& cl : clients) ASSERT_TRUE(cl->SendAll("GET /test-a/items/ping HTTP/1.1\r\nHost: x\r\n\r\n"));
  for (auto& cl : clients) answered += cl->ReadResponse().body == "\"pong\"\n";
  EXPECT_EQ(answered, n);
}

// A server whose "login" route signs the framework session in as "s1" (the administrator of the check
// below) or "s2" (another user).
struct StopServer {
  // Declared before the server, which logs into it, so that it is destroyed later.
  LogCapture capture;
  wefta::Server server;
  // The parameter decides whether callers from the machine itself may stop the server without a
  // session. Both settings are tested.
  explicit StopServer(bool loopbackStops) {
    server.SetLog(capture.Log());
    server.Limits.threads = 2;
    wefta::RouteFunctions other{{"/", [](wefta::WebContext& k) {
                                   k.Config.OutputType = wefta::OutputHTML;
                                   return toolkit::Value("root");
                                 }},
                                {"login", [](wefta::WebContext& k) {
                                   // The query value becomes the session's id as it stands, so a
                                   // test can sign in as whichever user it needs.
                                   k.SetSession("sessionid", toolkit::Value(k.Query("as")));
                                   // Nothing is rendered; what matters in this answer is the
                                   // session cookie.
                                   k.Config.OutputType = wefta::OutputNone;
                                   return toolkit::Value();
                                 }}};
    wefta::AppContainerConfig config{"127.0.0.1:0"};
    config.StopFromLoopback = loopbackStops;
    wefta::PrepareContainer(config, server, other, {});
    EXPECT_FALSE(server.Start());
  }
  // Signs in under the given name and returns the cookie as a complete header line.
  std::string Cookie(Client& c, const std::string& as) {
    Response r = c.Get("/login?as=" + as);
    return "Cookie: WeftaSessionId=" + SetCookieValue(r, "WeftaSessionId");
  }
};

TEST(ServerStopTest, OnlyAnAdministratorOrTheMachineItselfStopsAndNeverFromAnotherSite) {
  // The check is shared by the whole process and not tied to a server, so the test starts and ends
  // with none installed.
  wefta::SetStopAccessCheck(nullptr);
  {
    StopServer s(false);
    Client c(s.server.Port());
    const std::string admin = s.Cookie(c, "s1"), other = s.Cookie(c, "s2");
    EXPECT_EQ(c.Get("/stop", {admin}).status, 403) << "no access check yet: nobody but the machine itself";
    // Set while the server is already running: the check is looked up for each request, so the
    // same cookie counts from now on.
    wefta::SetStopAccessCheck([](wefta::WebContext& k) { return toolkit::ToString(k.Session("sessionid")) == "s1"; });
    struct Case {
      const char* what;
      std::vector<std::string> headers;
    };
    // The last four cases carry the administrator's cookie, which a browser would attach by
    // itself. They have to fail because of where the request comes from.
    const Case refused[] = {
        {"no session", {}},
        {"another user's session", {other}},
        {"a link on another site", {admin, "Sec-Fetch-Site: cross-site"}},
        {"a form of a sibling site", {admin, "Sec-Fetch-Site: same-site"}},
        {"a script of another origin", {admin, "Origin: http://evil.example"}},
        {"an origin of another port", {admin, "Origin: http://127.0.0.1:1"}},
    };
    for (const Case& rc : refused) {
      Response r = c.Get("/stop", rc.headers);
      EXPECT_EQ(r.status, 403) << rc.what;
      EXPECT_EQ(r.body, "403 Forbidden\n") << rc.what;
    }
    EXPECT_EQ(c.Get("/", {}).body, "root") << "the server goes on after every refusal";
    // Not even a begun stop may show in the log after all these refusals.
    EXPECT_EQ(s.capture.Count("Stopping server"), 0);

    // The administrator's own page (same origin) stops it.
    // (The test client names the host "127.0.0.1".)
    Response r = c.Do("GET", "/stop", {admin, "Sec-Fetch-Site: same-origin", "Origin: http://127.0.0.1"});
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "Wefta Server (127.0.0.1:0) will be stopped. Bye\n");
    // Its answer is ignored, since the server may already be closing. What counts is that the stop
    // line appears once, checked below.
    c.Get("/stop", {admin});  // a second stop changes nothing
    s.server.Wait();          // returns once the delayed stop arrived
    EXPECT_TRUE(s.capture.WaitFor("Stopping server 127.0.0.1:0"));
    EXPECT_EQ(s.capture.Count("Stopping server"), 1);
  }
  wefta::SetStopAccessCheck(nullptr);
  {
    // From the machine itself no session is needed, but another site's page still cannot stop it.
    StopServer s(true);
    Client c(s.server.Port());
    EXPECT_EQ(c.Get("/stop", {"Sec-Fetch-Site: cross-site"}).status, 403);
    // Browsers send "none" when the user entered the address, so no other page is behind the
    // request.
    Response r = c.Get("/stop", {"Sec-Fetch-Site: none"});
    EXPECT_EQ(r.status, 200) << "a typed address";
    s.server.Wait();
    EXPECT_TRUE(s.capture.WaitFor("Stopping server 127.0.0.1:0"));
  }
}

// A field value with a line break in it (a download's file name taken from the request, say) stays one
// field: nothing after the break reaches the client as a field or a body of its own.
TEST(ServerFields, ALineBreakInAFieldValueNeverSplitsTheAnswer) {
  LogCapture capture;
  wefta::Server server;
  server.SetLog(capture.Log());
  server.Address = "127.0.0.1:0";
  server.Limits.threads = 2;
  // 46 is the full length including the NUL; without it the string would end there. The text tries
  // to add a field, then to end the header and begin a body.
  const std::string injected = std::string("a.txt\r\nSet-Cookie: taken=1\r\n\r\n<b>forged</b>\n\0x", 46);
  server.Route("/named", [&](wefta::WebContext& k) -> toolkit::Value {
    k.Config.OutputType = wefta::OutputByte;
    k.Writer->Headers().Set("Content-Type", "text/plain");
    k.Writer->Headers().Set("Content-Disposition", "attachment; filename=" + injected);
    // A lone carriage return, since some readers take it for a line end as well.
    k.Writer->Headers().Add("X-Note", "one\rtwo");
    k.Writer->Write("the body");
    return toolkit::Value();
  });
  ASSERT_FALSE(server.Start());
  Client c(server.Port());
  // Leftover bytes from a split answer would turn up at the start of the second one, so a second
  // clean round proves that the first ended where it should.
  for (int round = 0; round < 2; ++round) {  // the same keep-alive connection goes on after it
    Response r = c.Get("/named");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "the body");
    EXPECT_FALSE(r.headers.Has("Set-Cookie")) << r.headers.Get("Set-Cookie");
    // Each break character and the NUL became one space: two after "a.txt", four after "taken=1",
    // and two before the "x".
    EXPECT_EQ(r.headers.Get("Content-Disposition"),
              "attachment; filename=a.txt  Set-Cookie: taken=1    <b>forged</b>  x");
    EXPECT_EQ(r.headers.Get("X-Note"), "one two");
  }
  // Closed before the function ends, because the route refers to the local text.
  server.Close();
}

// A server of its own whose routes answer several MiB, made in the ways routes make their answers.
struct LargeAnswerServer {
  // Declared before the server, so the log stays valid until the server is gone.
  LogCapture capture;
  wefta::Server server;
  toolkit::Value list;  // the JSON route's answer
  std::string page;     // the page route's answer
  std::string pieces;   // the bytes the route of several writes sends

  // Builds the large texts first and then the routes that use them. Three routes send the same
  // bytes as `pieces` in different ways, so one expected text serves for all of them.
  LargeAnswerServer() {
    toolkit::List items;
    // Each item has at least 96 characters, so 60,000 of them come to more than 5 MB, above the 4
    // MiB that the test demands.
    for (int i = 0; i < 60000; ++i) items.push_back(toolkit::Value("item " + std::to_string(i) + std::string(90, 'x')));
    list = toolkit::Value(std::move(items));
    for (int i = 0; page.size() < (5u << 20); ++i) page += "<p>line " + std::to_string(i) + "</p>\n";
    std::string big(3u << 20, 'b'), bigger(4u << 20, 'c');
    // Marks each 4096-byte block with a letter running through the alphabet. In a text of equal
    // letters a swapped or repeated block would go unnoticed.
    for (size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<char>('a' + i / 4096 % 26);
    // A short write, a large text handed over, a short one behind it, another large one: the type is
    // sniffed from the first bytes across the pieces ("<htm" + "l>...").
    pieces = "<htm" + ("l>" + big) + "tail" + bigger;
    server.SetLog(capture.Log());
    server.Address = "127.0.0.1:0";
    server.Limits.threads = 2;
    server.Route("/json", [this](wefta::WebContext& k) -> toolkit::Value {
      k.Config.OutputType = wefta::OutputJson;
      return list;
    });
    server.Route("/page", [this](wefta::WebContext& k) -> toolkit::Value {
      k.Config.OutputType = wefta::OutputHTML;
      return toolkit::Value(page);
    });
    server.Route("/pieces", [big, bigger](wefta::WebContext& k) -> toolkit::Value {
      k.Config.OutputType = wefta::OutputNone;
      k.Writer->Write("<htm");
      // The writer takes over this string, so a large text can be sent without another copy. The
      // concatenation makes a new one for each request.
      k.Writer->WriteOwned("l>" + big);
      k.Writer->Write("tail");
      // Hands over a copy, because the captured text is needed again for the next request.
      k.Writer->WriteOwned(std::string(bigger));
      return toolkit::Value();
    });
    // The same bytes with their middle held elsewhere, as some 200 pieces (more than one gathered
    // write takes) between a short write before them and a large text behind them.
    server.Route("/held", [big, bigger](wefta::WebContext& k) -> toolkit::Value {
      k.Config.OutputType = wefta::OutputNone;
      // The views point into this string, so its owner is passed along with them and keeps the
      // memory alive until the bytes are written.
      auto held = std::make_shared<const std::string>("l>" + big + "tail");
      const std::string_view all(*held);
      // The middle part is 3,145,734 bytes long; divided by 200, plus one, that gives steps of
      // 15,729 bytes and exactly 200 pieces, the last a little shorter.
      const size_t step = all.size() / 200 + 1;
      std::vector<std::string_view> views;
      for (size_t at = 0; at < all.size(); at += step) views.push_back(all.substr(at, step));
      k.Writer->Write("<htm");
      k.Writer->WriteHeld(views, held);
      k.Writer->WriteOwned(std::string(bigger));
      return toolkit::Value();
    });
    // The same bytes handed over as the body's pieces, with a cookie set after them: headers still go
    // out, as they are set after the route returns.
    server.Route("/handed", [big, bigger](wefta::WebContext& k) -> toolkit::Value {
      k.Config.OutputType = wefta::OutputByte;
      k.Writer->Headers().Set("Content-Type", "application/json; charset=utf-8");
      k.SetBodyPieces({"<htm", "l>" + big, "tail", bigger});
      // Set after the body was handed over. It can still reach the client only if the header is
      // held back until the route has returned.
      k.SetCookie("handed", "yes", 60);
      return toolkit::Value();
    });
    EXPECT_FALSE(server.Start());
  }
  ~LargeAnswerServer() { server.Close(); }
};

TEST(ServerLargeAnswers, ArriveWholeWithTheirLengthAndHeadSendsNoBody) {
  LargeAnswerServer s;
  // The expected JSON is made by the toolkit from the same value; the route's answer adds a line
  // feed to it.
  auto [json, err] = toolkit::JsonMarshal(s.list);
  ASSERT_FALSE(err);
  struct Case {
    const char* path;
    std::string body;
    const char* type;
  };
  const Case cases[] = {
      {"/json", json + "\n", "application/json; charset=utf-8"},
      {"/page", s.page, "text/html; charset=utf-8"},
      {"/pieces", s.pieces, "text/html; charset=utf-8"},
      {"/handed", s.pieces, "application/json; charset=utf-8"},
      {"/held", s.pieces, "text/html; charset=utf-8"},
  };
  Client c(s.server.Port());
  // The second round shows that the first consumed nothing: the texts that the routes capture must
  // still be whole.
  for (int round = 0; round < 2; ++round) {  // one keep-alive connection throughout
    for (const Case& tc : cases) {
      // Guards the test itself: with smaller answers it would no longer exercise the path for
      // large ones.
      ASSERT_GT(tc.body.size(), 4u << 20) << tc.path;
      Response r = c.Get(tc.path);
      ASSERT_TRUE(r.ok) << tc.path;
      EXPECT_EQ(r.status, 200) << tc.path;
      EXPECT_EQ(r.headers.Get("Content-Length"), std::to_string(tc.body.size())) << tc.path;
      EXPECT_EQ(r.headers.Get("Content-Type"), tc.type) << tc.path;
      // Compared as a plain truth value, so that a failure prints the size and not megabytes of
      // text.
      EXPECT_TRUE(r.body == tc.body) << tc.path << ": " << r.body.size() << " bytes received";
      if (std::string(tc.path) == "/handed") {
        EXPECT_NE(r.headers.Get("Set-Cookie").find("handed=yes"), std::string::npos) << r.headers.Get("Set-Cookie");
      }
      // A HEAD answer announces the same length and sends nothing behind its header: the next answer
      // on the connection starts right after it.
      Response h = c.Do("HEAD", tc.path);
      ASSERT_TRUE(h.ok) << tc.path;
      EXPECT_EQ(h.status, 200) << tc.path;
      EXPECT_EQ(h.headers.Get("Content-Length"), std::to_string(tc.body.size())) << tc.path;
      EXPECT_EQ(h.headers.Get("Content-Type"), tc.type) << tc.path;
      EXPECT_TRUE(h.body.empty()) << tc.path;
    }
  }
  // This server has no "/" route, so an unknown path gets a plain 404. Stray body bytes would have
  // spoiled the status line.
  Response last = c.Get("/nothing-here");
  EXPECT_EQ(last.status, 404) << "the connection is still in step after the HEAD answers";
}

TEST(ServerLargeAnswers, AClientThatLeavesMidAnswerLeavesTheServerServing) {
  LargeAnswerServer s;
  // Clients that close before reading, after a part of the answer, and with a reset; some with
  // requests still queued behind.
  struct Case {
    const char* what;
    size_t readBytes;
    bool reset;
    bool pipelined;
  };
  // The amounts are all far below the size of the answers, so each client leaves while the server
  // still has bytes to send.
  const Case cases[] = {
      {"closes before reading", 0, false, false},
      {"closes after a part", 1 << 20, false, false},
      {"resets after a part", 256 << 10, true, false},
      {"resets with requests queued", 64 << 10, true, true},
  };
  for (const Case& tc : cases) {
    for (const char* path : {"/json", "/pieces"}) {
      Client c(s.server.Port());
      ASSERT_TRUE(c.Connect()) << tc.what;
      std::string req = "GET " + std::string(path) + " HTTP/1.1\r\nHost: x\r\n\r\n";
      // With three requests at once, two are still waiting when the connection breaks; they must
      // be dropped together with it.
      ASSERT_TRUE(c.SendAll(tc.pipelined ? req + req + req : req)) << tc.what;
      // With `reset` the close sends a reset instead of a normal end, so the server meets both
      // kinds of failure while writing.
      c.Abandon(tc.readBytes, tc.reset);
    }
  }
  // Every connection above ended mid-answer; the server still answers in full.
  auto [json, err] = toolkit::JsonMarshal(s.list);
  ASSERT_FALSE(err);
  Client after(s.server.Port());
  Response r = after.Get("/json");
  EXPECT_EQ(r.status, 200);
  EXPECT_TRUE(r.body == json + "\n") << r.body.size() << " bytes received";
  // Checked as well because its large texts are handed over to the writer, and an abandoned answer
  // must not have damaged the route's own copy.
  EXPECT_TRUE(after.Get("/pieces").body == s.pieces);
}

}  // namespace wefta_test

namespace wefta_test {

namespace {
// A server with one-second time-outs, a small route and one whose answer is far larger than what the
// sockets' buffers hold.
struct TimeoutServer {
  // Declared before the server, which keeps logging into it until it is closed.
  LogCapture capture;
  wefta::Server server;
  std::string big = std::string(64u << 20, 'x');
  // All three time-outs are one second, so which one ends a connection depends on what the client
  // does: stall in a request, stay idle, or stop reading.
  TimeoutServer() {
    server.SetLog(capture.Log());
    server.Limits.threads = 2;
    server.Address = "127.0.0.1:0";
    server.Limits.readTimeoutSeconds = 1;
    server.Limits.idleTimeoutSeconds = 1;
    server.Limits.writeTimeoutSeconds = 1;
    server.Route("/ping", [](wefta::WebContext& k) -> toolkit::Value {
      k.Config.OutputType = wefta::OutputHTML;
      return toolkit::Value("pong");
    });
    // A handler that works until the test lets it end: the test lets it go only once another
    // connection has been dropped at its time-out, so its work outlasts the time-outs.
    server.Route("/slow", [this](wefta::WebContext& k) -> toolkit::Value {
      std::unique_lock<std::mutex> lock(gate);
      // Numbers the request under the lock. The handler ends when `released` reaches its number,
      // so the test can let go of one request at a time.
      const int mine = ++entered;
      changed.notify_all();
      // The wait gives up the lock, so the test can raise `released`. The condition is checked
      // again on each wake-up, and a release that came early is not lost.
      changed.wait(lock, [&] { return released >= mine; });
      k.Config.OutputType = wefta::OutputHTML;
      return toolkit::Value("done");
    });
    server.Route("/big", [this](wefta::WebContext& k) -> toolkit::Value {
      k.Config.OutputType = wefta::OutputHTML;
      return toolkit::Value(big);
    });
    EXPECT_FALSE(server.Start());
  }
  // Lets go of any handler still waiting, also after a failed test, before it closes the server.
  // The number is higher than any request can reach.
  ~TimeoutServer() {
    {
      std::lock_guard<std::mutex> lock(gate);
      released = 1 << 30;
    }
    changed.notify_all();
    server.Close();
  }
  // Guards `entered` and `released`, and `changed` announces both. These are declared after the
  // server and so destroyed before it, which is why the destructor's body closes the server
  // itself.
  std::mutex gate;
  std::condition_variable changed;
  int entered = 0, released = 0;
};

// Uses the steady clock, so a change of the system time cannot distort the measured waits.
double SecondsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}
}  // namespace

// The three cases cover a header cut off on a new connection, one cut off after a completed
// request, and complete silence between requests.
TEST(ServerTimeouts, AClientThatStallsMidRequestOrStaysIdleIsDroppedAfterItsTimeOut) {
  TimeoutServer s;
  struct Case {
    const char* what;
    bool answeredFirst;  // a full request is answered before the connection falls silent
    const char* partial;  // then this much of the next request is sent
  } cases[] = {
      {"half a header", false, "GET /ping HTTP/1.1\r\nHost: x\r\n"},
      {"half a header after an answer", true, "GET /ping HTTP/1.1\r\nHo"},
      {"idle after an answer", true, ""},
  };
  for (const Case& tc : cases) {
    Client c(s.server.Port());
    ASSERT_TRUE(c.Connect()) << tc.what;
    if (tc.answeredFirst) { ASSERT_EQ(c.Get("/ping").body, "pong") << tc.what; }
    auto start = std::chrono::steady_clock::now();
    // For the idle case the text is empty, so nothing is sent and the call returns true at once.
    ASSERT_TRUE(c.SendAll(tc.partial)) << tc.what;
    // Blocks until the server closes the connection (the client gives up after 300 s).
    Response r = c.ReadResponse();
    double waited = SecondsSince(start);
    // The connection ended before a complete header came, so the response keeps its initial state.
    EXPECT_FALSE(r.ok) << tc.what;
    // A little below one second, as the server's clock for the connection and the client's start
    // at slightly different moments. The upper limit is wide, for loaded machines.
    EXPECT_GE(waited, 0.9) << tc.what << ": dropped before its time-out";
    EXPECT_LT(waited, 20) << tc.what << ": not dropped at its one-second time-out";
  }
  // The server goes on serving.
  Client after(s.server.Port());
  EXPECT_EQ(after.Get("/ping").body, "pong");
}

// The time-outs are meant for silent clients, not for slow handlers. The second round repeats this
// on the same connection, to show that the long wait did not harm it.
TEST(ServerTimeouts, AHandlerThatWorksPastTheTimeOutsStillAnswers) {
  TimeoutServer s;
  Client c(s.server.Port());
  int n = 0;
  for (const char* what : {"first request", "next request on the connection"}) {
    ++n;
    Response r;
    // The request runs on a thread of its own because Get blocks until the handler is released. It
    // writes `r`, which must not be read before the join.
    std::thread asker([&] { r = c.Get("/slow"); });
    {
      std::unique_lock<std::mutex> lock(s.gate);
      // Makes sure the handler is at work before the stalled client starts; otherwise the drop
      // might come too early to prove anything.
      s.changed.wait(lock, [&] { return s.entered >= n; });
    }
    // While the handler works, a connection that falls silent is dropped at its time-out.
    Client stalled(s.server.Port());
    ASSERT_TRUE(stalled.Connect()) << what;
    ASSERT_TRUE(stalled.SendAll("GET /ping HTTP/1.1\r\nHost: x\r\n")) << what;
    // Returns when the server drops this connection. This marks that a full time-out has passed
    // while the handler was working, without a fixed sleep.
    EXPECT_FALSE(stalled.ReadResponse().ok) << what;
    {
      std::lock_guard<std::mutex> lock(s.gate);
      s.released = n;
    }
    s.changed.notify_all();
    // Waits for the answer, after which `r` can be read from this thread.
    asker.join();
    EXPECT_TRUE(r.ok) << what;
    EXPECT_EQ(r.body, "done") << what;
  }
}

// Uses a bare socket, because the client class would read the answer, and here the answer must
// stay unread.
TEST(ServerTimeouts, AClientThatStopsReadingItsAnswerIsResetAtTheWriteTimeOut) {
  TimeoutServer s;
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(s.server.Port()));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  std::string req = "GET /big HTTP/1.1\r\nHost: x\r\n\r\n";
  ASSERT_EQ(::send(fd, req.data(), req.size(), MSG_NOSIGNAL), static_cast<ssize_t>(req.size()));
  // The client reads nothing and waits for the connection to end: the server's write of the 64 MiB
  // stalls once the sockets are full, and one second into it the server must drop the connection with a
  // reset, which the client sees without reading what the sockets hold (the wait gives up after a
  // minute).
  pollfd p{fd, 0, 0};  // no events asked: only the end (an error or a hang-up) wakes it
  // Errors and hang-ups are reported even when no events are asked for, while data ready to read
  // does not wake the call.
  ASSERT_EQ(::poll(&p, 1, 60000), 1) << "the connection did not end";
  EXPECT_NE(p.revents & (POLLERR | POLLHUP), 0);
  int err = 0;
  socklen_t len = sizeof err;
  ASSERT_EQ(::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len), 0);
  // Tells the reset from an orderly close, which would leave no error on the socket.
  EXPECT_EQ(err, ECONNRESET);
  ::close(fd);
  // The abandoned 64 MiB answer must not have taken the server's threads with it.
  Client after(s.server.Port());
  EXPECT_EQ(after.Get("/ping").body, "pong");
}

}  // namespace wefta_test
