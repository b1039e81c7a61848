/*
 * Builds one portal for the whole test binary and gives the tests ways to talk to it. A global
 * test environment writes a configuration into a temporary folder, runs the registration there and
 * starts a loopback server; port, connection and administrator password end up in the object
 * returned by P(). The HTTP client builds its URLs from that port and the store helpers use that
 * connection, so both work only once the environment is set up. Server and store are shared, so
 * documents left by one test are seen by the next until they are cleared.
 */
#include "portal/fixture.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "acl/v2/acl.h"
#include "apps/main/helper/connection.h"
#include "apps/main/registration.h"
#include "dalven/cursor.h"
#include "dalven/query.h"
#include "toolkit/convert.h"
#include "toolkit/format.h"
#include "toolkit/json.h"
#include "webapp/root_route.h"
#include "wefta/container.h"
#include "wefta/sessions.h"
#include "wefta/web_context.h"

namespace portaltest {

namespace fs = std::filesystem;

// The static inside the function is built on the first call, so it is ready whatever the order of
// static initialisation across the test files.
Portal& P() {
  static Portal p;
  return p;
}

// A variable that is set but empty counts as unset and falls back to PORTAL_SOURCE_DIR.
std::string SourceDir() {
  const char* env = std::getenv("PXQ_SOURCE_DIR");
  if (env && *env) return env;
  return PORTAL_SOURCE_DIR;
}

namespace {

// Declared ahead because the routes made in SetUp call it, while its body follows the environment
// class.
toolkit::Value BrowserLoginPage(wefta::WebContext& k);

// Guards driverPage: a test replaces the page on its own thread while the server answers on
// another.
std::mutex driverMu;
std::string driverPage;

// Asks for HTML output explicitly, since SetUp makes the template output the default for the
// server.
toolkit::Value DriverPageRoute(wefta::WebContext& k) {
  k.Config.OutputType = wefta::OutputHTML;
  k.Writer->Headers().Set("Content-Type", "text/html; charset=utf-8");
  std::lock_guard<std::mutex> lock(driverMu);
  return toolkit::Value(driverPage);
}

// GoogleTest runs SetUp once before the first test and TearDown once after the last. A failed
// ASSERT leaves SetUp halfway, so TearDown has to cope with a missing folder or server.
class PortalEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // mkdtemp replaces the X characters in place, so this must be a writable array; afterwards it
    // holds the real folder name.
    char tmpl[] = "/tmp/pxq-portal-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    Portal& p = P();
    p.root = tmpl;
    p.workdir = p.root + "/webapp";
    p.dataDir = p.root + "/data";
    fs::create_directories(p.workdir + "/apps/main/conf");
    fs::create_directories(p.dataDir);
    std::ofstream conf(p.workdir + "/apps/main/conf/app.conf");
    // Tests rely on these values: loginexpired=1800.9 must become a lifetime of 1800 seconds, and
    // a.pem||b.pem must split into three entries with an empty one in the middle. AppPath points
    // into the source tree, although the working directory is temporary.
    conf << "port=8090\n"
         << "landingpage=/main/dashboard/index\n"
         << "loginexpired=1800.9\n"
         << "host=embedded:" << p.dataDir << "\n"
         << "database=pxq\n"
         << "AccessKey16Char=" << kAccessKey << "\n"
         << "LDAPCertificate=a.pem||b.pem\n"
         << "AppPath=" << SourceDir() << "/webapp/apps/main\n";
    // The stream stays in scope until SetUp ends, so without this close the registration could
    // read a file whose text is still buffered.
    conf.close();
    // The path helpers start from the working directory, so this has to happen before the
    // registration looks for apps/main/conf/app.conf.
    ASSERT_EQ(::chdir(p.workdir.c_str()), 0);

    ::testing::internal::CaptureStdout();
    // The captured output is fetched before err is checked, so the capture ends even when the
    // registration fails.
    auto [registered, err] = portal::RegisterPortal();
    p.registrationOutput = ::testing::internal::GetCapturedStdout();
    ASSERT_FALSE(err) << err.Text();
    p.base = registered.Base;
    // The file holds the login and the password separated by white space. If it cannot be opened,
    // login stays empty and the assertion below stops the set-up.
    std::ifstream pw(p.dataDir + "/" + portal::kAdministratorPasswordFile);
    std::string login;
    pw >> login >> p.adminPassword;
    ASSERT_EQ(login, "admin");

    wefta::SetDefaultOutputType(wefta::OutputTemplate);
    p.server = std::make_unique<wefta::Server>();
    wefta::RouteFunctions routes;
    // The configuration is fetched again for each request, not once when the route is made.
    routes["/"] = [](wefta::WebContext& k) { return webapp::RootHandler(portal::GetConfig(), k); };
    routes["/test/browserlogin"] = [](wefta::WebContext& k) { return BrowserLoginPage(k); };
    routes["/test/driver"] = [](wefta::WebContext& k) { return DriverPageRoute(k); };
    // Port 0 lets the system pick a free port, so the real number can be read only after Start.
    wefta::PrepareContainer(wefta::AppContainerConfig{"127.0.0.1:0"}, *p.server, routes,
                            wefta::AppTable{{"main", registered.App}});
    ASSERT_FALSE(p.server->Start());
    p.port = p.server->Port();
  }
  // The server is closed and destroyed before the folder goes, so no request is answered from a
  // store whose files are being deleted. An empty root means the folder was never made.
  void TearDown() override {
    Portal& p = P();
    if (p.server) p.server->Close();
    p.server.reset();
    if (!p.root.empty()) fs::remove_all(p.root);
  }
};

// A page for the headless browser: opens "/" in a frame, expects the login page, fills in the seeded
// administrator and submits the form, then shows the page the login led to.
toolkit::Value BrowserLoginPage(wefta::WebContext& k) {
  // The script works in two load events of the frame. The first must be at /main/auth/login,
  // otherwise the title becomes "FAILED at" and the path, which the browser test looks for; then
  // it submits the form. The second starts copy(), which polls every 50 ms until applications and
  // a user name are shown. Past 100 tries, about five seconds, it copies whatever is there, so the
  // dump shows how far the page got. Reading the frame works because both pages share one origin.
  k.Config.OutputType = wefta::OutputHTML;
  k.Writer->Headers().Set("Content-Type", "text/html; charset=utf-8");
  // Once the landing page has listed the applications, its markup is copied into the page as text
  // (what --dump-dom shows); the frame fills the window for screenshots.
  return toolkit::Value(
      "<!DOCTYPE html><html><head><style>html,body{margin:0;height:100%}"
      "iframe{border:0;width:100%;height:100%;display:block}pre{display:none}</style></head><body>"
      "<iframe id=\"f\" src=\"/\"></iframe><pre id=\"seen\"></pre><script>\n"
      "var f = document.getElementById('f'), step = 0, pw = " + toolkit::Quote(P().adminPassword) + ";\n"
      "function copy(tries) {\n"
      "  var d = f.contentDocument, apps = d && d.getElementById('apps');\n"
      "  var user = d && d.getElementById('current-user');\n"
      "  if ((apps && apps.children.length && user && user.textContent) || tries > 100) {\n"
      "    document.getElementById('seen').textContent = d.documentElement.outerHTML;\n"
      "    return;\n"
      "  }\n"
      "  setTimeout(function () { copy(tries + 1); }, 50);\n"
      "}\n"
      "f.onload = function () {\n"
      "  var d = f.contentDocument, where = f.contentWindow.location.pathname;\n"
      "  if (step === 0) {\n"
      "    step = 1;\n"
      "    if (where !== '/main/auth/login') { document.title = 'FAILED at ' + where; return; }\n"
      "    d.getElementById('username').value = 'admin';\n"
      "    d.getElementById('password').value = pw;\n"
      "    d.getElementById('login-submit').click();\n"
      "  } else if (step === 1) {\n"
      "    step = 2;\n"
      "    copy(0);\n"
      "  }\n"
      "};\n"
      "</script></body></html>\n");
}

// GoogleTest takes ownership of the environment. Registering it in a static initialiser puts it in
// place before the tests are run.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new PortalEnvironment);

// Every test starts with no failed login counted: the whole binary logs in from loopback.
class ThrottleReset : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override { acl::v2::ResetLoginThrottle(); }
};
// The value itself does not matter: initialising it runs the lambda, which hands the listener to
// GoogleTest, its owner from then on.
const bool kThrottleReset = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ThrottleReset);
  return true;
}();

// libcurl may call this several times for one body, with pieces that are not zero-terminated.
// Returning anything but the full byte count would make it abort the transfer.
size_t CollectBody(char* data, size_t size, size_t n, void* user) {
  static_cast<std::string*>(user)->append(data, size * n);
  return size * n;
}

// Called once for each complete header line, with the line end still attached; the status line
// arrives here too.
size_t CollectHeader(char* data, size_t size, size_t n, void* user) {
  static_cast<std::vector<std::string>*>(user)->emplace_back(data, size * n);
  return size * n;
}

// Cuts spaces and line ends from the back but only spaces from the front: " /main\r\n" becomes
// "/main".
std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.pop_back();
  size_t b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b);
}

}  // namespace

// Uses a fresh curl handle for each request, so only the cookies map carries state from one to the
// next. A transfer error fails the test but still returns a Response, with status 0 if no answer
// arrived. The body and content type are sent only for POST.
Response Browser::Send(const std::string& method, const std::string& path, const std::string& body,
                       const std::string& contentType) {
  Response r;
  CURL* curl = curl_easy_init();
  std::string url = "http://127.0.0.1:" + std::to_string(P().port) + path;
  std::vector<std::string> headers;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  // Keeps libcurl from using signals for timeouts, which do not mix with the server threads
  // running in this process.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 120L);
  // The "host!" prefix makes libcurl read the text as an address and not as the name of a network
  // interface.
  if (!source.empty()) curl_easy_setopt(curl, CURLOPT_INTERFACE, ("host!" + source).c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &r.body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, CollectHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &headers);
  struct curl_slist* list = nullptr;
  if (method == "POST") {
    // libcurl keeps only the pointer, so body must live until the transfer is done. The explicit
    // size lets a body contain zero bytes.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    list = curl_slist_append(list, ("Content-Type: " + contentType).c_str());
  }
  std::string cookie;
  // Gives one header such as "a=1; b=2", in the name order of the map.
  for (const auto& [n, v] : cookies) cookie += (cookie.empty() ? "" : "; ") + n + "=" + v;
  if (!cookie.empty()) list = curl_slist_append(list, ("Cookie: " + cookie).c_str());
  for (const auto& h : extraHeaders) list = curl_slist_append(list, h.c_str());
  if (list) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  CURLcode rc = curl_easy_perform(curl);
  EXPECT_EQ(rc, CURLE_OK) << curl_easy_strerror(rc);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  r.status = static_cast<int>(status);
  // libcurl does not copy the header list, so it may be freed only after the transfer.
  curl_slist_free_all(list);
  curl_easy_cleanup(curl);
  for (const auto& h : headers) {
    // Header names are matched in lower case, but values are cut from the original line; 9 and 11
    // are the lengths of "location:" and "set-cookie:".
    std::string lower = wefta::ToLower(h);
    if (lower.rfind("location:", 0) == 0) r.location = Trim(h.substr(9));
    if (lower.rfind("set-cookie:", 0) == 0) {
      std::string c = Trim(h.substr(11));
      r.setCookies.push_back(c);
      // From "a=1; Path=/" only a=1 is kept. Attributes are ignored, so an expiry does not remove
      // a cookie; the value that came with it is stored.
      std::string pair = c.substr(0, c.find(';'));
      size_t eq = pair.find('=');
      if (eq != std::string::npos) cookies[pair.substr(0, eq)] = pair.substr(eq + 1);
    }
  }
  // Only a body that starts with a brace is parsed; an array, leading white space or broken JSON
  // leaves json at Nil.
  if (!r.body.empty() && r.body[0] == '{') {
    auto [v, err] = toolkit::ParseJson(r.body);
    if (!err && v.IsMap()) r.json = v.AsM();
  }
  return r;
}

Response Browser::Get(const std::string& path) { return Send("GET", path, "", ""); }
Response Browser::Post(const std::string& path, const std::string& body, const std::string& contentType) {
  return Send("POST", path, body, contentType);
}

// Does not check the outcome. Send has already stored any session cookie, so after a successful
// login later requests are signed in.
Response Browser::Login(const std::string& user, const std::string& password, int key) {
  toolkit::M m;
  m.Set("Username", toolkit::Value(user));
  m.Set("Password", toolkit::Value(password));
  m.Set("Key", toolkit::Value(key));
  return Post("/main/auth/dologin", toolkit::Jsonify(toolkit::Value(m)));
}

std::string Browser::SessionToken() const {
  auto it = cookies.find(wefta::SessionCookieName());
  return it == cookies.end() ? std::string() : it->second;
}

// The handler runs on the server's thread and reads the members through this. The status and the
// call counter are atomic, but body is a plain string, so change it only while no request is under
// way. With the default body and Username=ann the answer is {"IsValid":true} user=ann.
FakeUserCheck::FakeUserCheck() : server_(std::make_unique<wefta::Server>()) {
  server_->Address = "127.0.0.1:0";
  server_->Route("/test/checkuserbyusername", [this](wefta::WebContext& k) -> toolkit::Value {
    ++calls;
    k.Config.OutputType = wefta::OutputHTML;
    k.Config.NoLog = true;
    int s = status.load();
    if (s != 200) k.Writer->WriteHeader(s);
    return toolkit::Value(body + " user=" + k.Query("Username"));
  });
  EXPECT_FALSE(server_->Start());
}

// Stops the server while the members its handler reads still exist.
FakeUserCheck::~FakeUserCheck() { server_->Close(); }

std::string FakeUserCheck::Host() const { return "http://127.0.0.1:" + std::to_string(server_->Port()); }

dalven::ConnectionPtr Conn() { return P().base.Conn; }

// An error fails the test without stopping it; if the query itself fails, the result is empty.
std::vector<toolkit::M> Docs(const std::string& table, const dalven::Filters& where) {
  std::vector<toolkit::M> out;
  auto q = Conn()->NewQuery()->From(table);
  if (!where.empty()) q = q->Where(where);
  auto [cur, err] = q->Cursor();
  EXPECT_FALSE(err) << err.Text();
  if (err) return out;
  auto ferr = cur->Fetch(&out, 0, true);
  EXPECT_FALSE(ferr) << ferr.Text();
  return out;
}

// Has no filter, so it empties the whole table for all later tests as well.
void Clear(const std::string& table) {
  auto err = Conn()->NewQuery()->From(table)->Delete()->Exec();
  EXPECT_FALSE(err) << err.Text();
}

// The id is not set here but read from u after Save, so the password can only be set second.
// Without a full name, login "ann" becomes "ann Person".
std::string AddUser(const std::string& login, const std::string& password, const std::vector<std::string>& groups,
                    const std::string& country, const std::string& fullName) {
  acl::v2::User u;
  u.LoginID = login;
  u.FullName = fullName.empty() ? login + " Person" : fullName;
  u.Enable = true;
  u.Groups = groups;
  u.Country = country;
  u.Email = login + "@example.test";
  EXPECT_FALSE(acl::v2::Save(u));
  EXPECT_FALSE(acl::v2::ChangePassword(u.ID, password));
  return u.ID;
}

void AddGroup(const std::string& id, const std::string& title, const std::vector<std::string>& apps) {
  acl::v2::Group g;
  g.ID = id;
  g.Title = title;
  g.Enable = true;
  g.Applications = apps;
  EXPECT_FALSE(acl::v2::Save(g));
}

// Save gets a local copy because the caller's model is const.
void AddApplication(const portal::ApplicationModel& app) {
  portal::ApplicationModel copy = app;
  auto err = P().base.Ctx->Save(copy);
  EXPECT_FALSE(err) << err.Text();
}

portal::ApplicationModel App(const std::string& id, const std::string& type, const std::string& landing,
                             const std::string& host, const std::string& logout) {
  portal::ApplicationModel a;
  a.ID = id;
  a.Name = "Application " + id;
  a.Type = type;
  a.LandingURL = landing;
  a.Host = host;
  a.LogoutURL = logout;
  a.Category = "Tests";
  return a;
}

// Reads the session table directly in this process, without a request to the server.
toolkit::Value SessionValue(const std::string& token, const std::string& key) {
  return wefta::SessionTable().Get(token, key);
}

// The page stays until the next call, even across tests, so set it before opening /test/driver.
void SetDriverPage(const std::string& html) {
  std::lock_guard<std::mutex> lock(driverMu);
  driverPage = html;
}

// A refused login fails the test, yet the browser is still returned.
Browser AdminBrowser() {
  Browser b;
  Response r = b.Login("admin", P().adminPassword);
  EXPECT_EQ(r.json.GetString("Status"), "OK") << r.body;
  return b;
}

Response PostJson(Browser& b, const std::string& path, const toolkit::Value& body) {
  return b.Post(path, toolkit::Jsonify(body));
}

// Replaces an app.conf that is already there. The file is closed on return, so the server can read
// it at once.
void AddApplicationFolder(const std::string& name, const std::string& database) {
  std::string folder = P().workdir + "/apps/" + name + "/conf";
  fs::create_directories(folder);
  std::ofstream conf(folder + "/app.conf");
  conf << "host=embedded:" << P().dataDir << "\n"
       << "database=" << database << "\n";
}

// Removes only the folder; documents in the application's database stay. A folder that does not
// exist is no error.
void RemoveApplicationFolder(const std::string& name) { fs::remove_all(P().workdir + "/apps/" + name); }

// Builds the settings by hand and so bypasses the configuration reader, which would otherwise add
// the dbtimeout of 10.
dalven::ConnectionPtr DatabaseConn(const std::string& database) {
  toolkit::M config;
  config.Set("host", toolkit::Value("embedded:" + P().dataDir));
  config.Set("database", toolkit::Value(database));
  config.Set("dbtimeout", toolkit::Value(10));
  auto [conn, err] = portal::helper::SetConnectionGivenConfig(config);
  EXPECT_FALSE(err) << err.Text();
  return conn;
}

}  // namespace portaltest
