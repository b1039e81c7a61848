// Download folders over HTTP: a loopback server with a test application whose assets hold a public part
// and two download folders, logins through the access control (version 2) on the embedded store in a
// temporary folder, and the program entry's login test as the download access check. Also the report
// files that exports create in those folders.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "acl/v2/acl.h"
#include "dalven/connection.h"
#include "http_client.h"
#include "test_server.h"
#include "toolkit/convert.h"
#include "webapp/access_session.h"
#include "wefta/report_file.h"
#include "wefta/static_files.h"

namespace wefta_test {
namespace {

constexpr const char* kUser = "ann";
constexpr const char* kPassword = "correct horse";
// An export's name as the applications stamp it: two exports in one second share it.
constexpr const char* kStamped = "Report_20261216173900.xlsx";

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The folder the test application's exports write into.
std::string gExportFolder;

// The portal's login and logout as far as the framework sees them: the access-control session id
// under "sessionid" of the framework session.
class AuthController : public wefta::Controller {
 public:
  toolkit::Value Login(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputHTML;
    auto [sid, info, err] = acl::v2::Login(k.Query("user"), k.Query("password"), false, "", "", "", "", {}, "", "",
                                           "", "", false, "", {}, false);
    if (err) return toolkit::Value("ERR " + err.Text());
    k.SetSession("sessionid", toolkit::Value(sid));
    return toolkit::Value("ok");
  }
  // Ends the access-control session; with clear=1 the framework session forgets it too.
  toolkit::Value Logout(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputHTML;
    std::string sid = toolkit::ToString(k.Session("sessionid", toolkit::Value("")));
    if (auto err = acl::v2::Logout(sid)) return toolkit::Value("ERR " + err.Text());
    if (k.Query("clear") == "1") k.SetSession("sessionid", toolkit::Value(""));
    return toolkit::Value("ok");
  }
  // Who the owner folders' reader function takes the session for: the name, "all" for a reader of every
  // file, "stranger" for one who is no user of the folder's application (opens no unowned file).
  toolkit::Value As(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputHTML;
    k.SetSession("reader", toolkit::Value(k.Query("name")));
    k.SetSession("readsall", toolkit::Value(k.Query("all") == "1"));
    k.SetSession("stranger", toolkit::Value(k.Query("stranger") == "1"));
    return toolkit::Value("ok");
  }
  WEFTA_CONTROLLER(AuthController, wefta::Controller, (Login)(Logout)(As))
};

// An export that answers the name of the report it wrote.
class ReportController : public wefta::Controller {
 public:
  toolkit::Value Export(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputHTML;
    auto [file, err] = wefta::WriteReportFile(gExportFolder, kStamped, "report of " + k.Query("who"));
    if (err) return toolkit::Value("ERR " + err.Text());
    return toolkit::Value(file.Name);
  }
  WEFTA_CONTROLLER(ReportController, wefta::Controller, (Export))
};

class DownloadsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    const fs::path assets = dir_->Path() / "app/assets";
    dir_->Write("app/assets/app.css", "body{}");
    dir_->Write("app/assets/js/app.js", "var a;");
    dir_->Write(std::string("app/assets/download/") + kStamped, "PK workbook bytes");
    dir_->Write("app/assets/download/Initiative Master.pdf", "%PDF-1.4 pages");
    dir_->Write("app/assets/download/notes.unknownext", "<html>not a page</html>");
    dir_->Write("app/assets/download/2026/old.csv", "a,b\n");
    dir_->Write("app/assets/reports/users.xlsx", "PK user list");
    dir_->Write("secret.txt", "secret outside the assets");
    fs::create_directories(dir_->Path() / "app/assets/exports");
    // A link out of the download folder, one from a public folder into it, and one from it to a public
    // asset.
    fs::create_symlink(dir_->Path() / "secret.txt", assets / "download/escape.txt");
    fs::create_symlink(assets / "download" / kStamped, assets / "js/leak.xlsx");
    fs::create_symlink(assets / "app.css", assets / "download/style.css");
    gExportFolder = (assets / "exports").string();

    char tmpl[] = "/tmp/pxq-downloads-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    storeFolder_ = new std::string(tmpl);
    auto [conn, cerr] = dalven::NewConnection(
        "mongo", dalven::ConnectionInfo{"embedded:" + *storeFolder_ + "/store", "acltest", "", "", toolkit::M()});
    ASSERT_FALSE(cerr) << cerr.Text();
    ASSERT_FALSE(acl::v2::SetDb(conn));
    acl::v2::SetExpiredDuration({7200 * toolkit::Duration::Second});
    acl::v2::User u;
    u.LoginID = kUser;
    u.Enable = true;
    ASSERT_FALSE(acl::v2::SaveUser(u));
    ASSERT_FALSE(acl::v2::ChangePassword(u.ID, kPassword));

    auto app = std::make_shared<wefta::App>();
    app->Name = "test-dl";
    app->Register(std::make_shared<AuthController>());
    app->Register(std::make_shared<ReportController>());
    app->Static("static", assets.string());
    // The configured downloadPath (relative to the working folder, as the registrations give it), the
    // assets' "download" folder (given twice, as a registration may) and the exports' folder.
    std::string relReports = fs::relative(assets / "reports", fs::current_path()).string();
    app->ProtectStatic("static", {relReports, (assets / "download").string()});
    app->ProtectStatic("static", {(assets / "download/").string(), gExportFolder});
    // A second static folder with an owner folder and an open owner folder (of templates).
    const fs::path own = dir_->Path() / "own";
    fs::create_directories(own / "download");
    fs::create_directories(own / "template");
    dir_->Write("own/index.css", "public");
    dir_->Write("own/download/unrecorded.xlsx", "PK put there by hand");
    dir_->Write("own/template/hand.csv", "a,b\n");
    ASSERT_FALSE(wefta::WriteReportFile((own / "download").string(), "mine.xlsx", "PK ann's", "ann").second);
    ASSERT_FALSE(wefta::WriteReportFile((own / "template").string(), "made.xlsx", "PK bob's", "bob").second);
    app->Static("own", own.string());
    wefta::DownloadReaderOf reader = [](wefta::WebContext& k) {
      return wefta::DownloadReader{toolkit::ToString(k.Session("reader", toolkit::Value(""))),
                                   k.Session("readsall").Bool(), !k.Session("stranger").Bool()};
    };
    app->ProtectStatic("own", {(own / "download").string()}, reader);
    app->ProtectStatic("own", {(own / "template").string()}, reader, true);

    capture_ = new LogCapture();
    server_ = new wefta::Server();
    server_->SetLog(capture_->Log());
    server_->Limits.threads = 4;
    wefta::SetDefaultOutputType(wefta::OutputTemplate);
    // No root callback: every path no application serves answers 404.
    wefta::PrepareContainer({"127.0.0.1:0"}, *server_, {}, wefta::AppTable{{app->Name, app}});
    ASSERT_FALSE(server_->Start());
    port_ = server_->Port();
  }
  static void TearDownTestSuite() {
    delete server_;
    delete capture_;
    delete dir_;
    if (storeFolder_) fs::remove_all(*storeFolder_);
    delete storeFolder_;
    wefta::SetDownloadAccessCheck(nullptr);
  }
  void SetUp() override {
    wefta::SetDownloadAccessCheck(webapp::IsAccessSessionActive);
    acl::v2::SetClock(nullptr);
  }
  void TearDown() override {
    wefta::SetDownloadAccessCheck(nullptr);
    acl::v2::SetClock(nullptr);
  }

  // A framework session holding an active access-control session: its cookie header.
  static std::string LoggedIn(Client& c) {
    Response r = c.Get(std::string("/test-dl/auth/login?user=") + kUser + "&password=correct%20horse");
    EXPECT_EQ(r.body, "ok");
    std::string token = SetCookieValue(r, "WeftaSessionId");
    EXPECT_EQ(token.size(), 32u);
    return "Cookie: WeftaSessionId=" + token;
  }

  // The answer at the end of the redirects (at most five).
  static Response Follow(Client& c, const std::string& target, const std::vector<std::string>& headers = {}) {
    Response r = c.Get(target, headers);
    for (int hop = 0; hop < 5 && (r.status == 301 || r.status == 307 || r.status == 308); ++hop)
      r = c.Get(r.headers.Get("Location"), headers);
    return r;
  }

  static std::string Url(const std::string& rel) { return "/test-dl/static/" + wefta::PathEscape(rel); }

  static TempDir* dir_;
  static std::string* storeFolder_;
  static LogCapture* capture_;
  static wefta::Server* server_;
  static int port_;
};

TempDir* DownloadsTest::dir_ = nullptr;
std::string* DownloadsTest::storeFolder_ = nullptr;
LogCapture* DownloadsTest::capture_ = nullptr;
wefta::Server* DownloadsTest::server_ = nullptr;
int DownloadsTest::port_ = 0;

struct DownloadCase {
  std::string rel, type, disposition, body;
};

const std::vector<DownloadCase>& Downloads() {
  static const std::vector<DownloadCase> cases = {
      {std::string("download/") + kStamped, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
       std::string("attachment; filename=\"") + kStamped + "\"", "PK workbook bytes"},
      {"download/Initiative Master.pdf", "application/pdf", "attachment; filename=\"Initiative Master.pdf\"",
       "%PDF-1.4 pages"},
      // An unknown extension is not sniffed (the body looks like a page).
      {"download/notes.unknownext", "application/octet-stream", "attachment; filename=\"notes.unknownext\"",
       "<html>not a page</html>"},
      {"download/2026/old.csv", "text/csv; charset=utf-8", "attachment; filename=\"old.csv\"", "a,b\n"},
      {"reports/users.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
       "attachment; filename=\"users.xlsx\"", "PK user list"},
      // A link from a public folder into a download folder is a download; so is a public asset reached
      // through the download folder.
      {"js/leak.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
       "attachment; filename=\"leak.xlsx\"", "PK workbook bytes"},
      {"download/style.css", "text/css; charset=utf-8", "attachment; filename=\"style.css\"", "body{}"},
  };
  return cases;
}

TEST_F(DownloadsTest, DownloadsAnswerOnlyWhileLoggedIn) {
  Client c(port_);
  // Not found without a session, with a session this server never issued, and with a session that
  // holds no login: the same answer as for a file that does not exist.
  Response none = c.Get(Url("download/none.xlsx"));
  EXPECT_EQ(none.status, 404);
  Response anonymous = c.Get("/test-dl/auth/logout");
  std::string fresh = "Cookie: WeftaSessionId=" + SetCookieValue(anonymous, "WeftaSessionId");
  for (const auto& d : Downloads()) {
    for (const auto& h : std::vector<std::vector<std::string>>{
             {}, {"Cookie: WeftaSessionId=0123456789abcdef0123456789abcdef"}, {fresh}}) {
      Response r = c.Get(Url(d.rel), h);
      EXPECT_EQ(r.status, 404) << d.rel;
      EXPECT_EQ(r.body, none.body) << d.rel;
      EXPECT_FALSE(r.headers.Has("Content-Disposition")) << d.rel;
      EXPECT_FALSE(r.headers.Has("Last-Modified")) << d.rel;
    }
    EXPECT_EQ(c.Do("HEAD", Url(d.rel)).status, 404) << d.rel;
    EXPECT_EQ(c.Get(Url(d.rel), {"Range: bytes=0-1"}).status, 404) << d.rel;
  }

  std::string login = LoggedIn(c);
  for (const auto& d : Downloads()) {
    Response r = c.Get(Url(d.rel), {login, "Accept-Encoding: gzip"});
    EXPECT_EQ(r.status, 200) << d.rel;
    EXPECT_EQ(r.body, d.body) << d.rel;
    EXPECT_EQ(r.headers.Get("Content-Type"), d.type) << d.rel;
    EXPECT_EQ(r.headers.Get("Content-Disposition"), d.disposition) << d.rel;
    EXPECT_EQ(r.headers.Get("Cache-Control"), "private, no-store") << d.rel;
    EXPECT_EQ(r.headers.Get("X-Content-Type-Options"), "nosniff") << d.rel;
    Response part = c.Get(Url(d.rel), {login, "Range: bytes=1-2"});
    EXPECT_EQ(part.status, 206) << d.rel;
    EXPECT_EQ(part.body, d.body.substr(1, 2)) << d.rel;
    EXPECT_EQ(part.headers.Get("Cache-Control"), "private, no-store") << d.rel;
  }

  // Logging out ends the downloads, whether or not the framework session still names the session.
  EXPECT_EQ(c.Get("/test-dl/auth/logout", {login}).body, "ok");
  for (const auto& d : Downloads()) EXPECT_EQ(c.Get(Url(d.rel), {login}).status, 404) << d.rel;
  login = LoggedIn(c);
  EXPECT_EQ(c.Get(Url(Downloads()[0].rel), {login}).status, 200);
  EXPECT_EQ(c.Get("/test-dl/auth/logout?clear=1", {login}).body, "ok");
  EXPECT_EQ(c.Get(Url(Downloads()[0].rel), {login}).status, 404);
}

TEST_F(DownloadsTest, OwnerFoldersServeAFileToItsRecordedOwnerAndToReadersOfAll) {
  Client c(port_);
  const std::string cookie = LoggedIn(c);
  auto as = [&](const std::string& name, bool all, bool stranger = false) {
    EXPECT_EQ(c.Get("/test-dl/auth/as?name=" + name + (all ? "&all=1" : "") + (stranger ? "&stranger=1" : ""), {cookie})
                  .body,
              "ok");
  };
  auto status = [&](const std::string& path, bool withCookie = true) {
    return c.Get("/test-dl/own/" + path, withCookie ? std::vector<std::string>{cookie} : std::vector<std::string>{})
        .status;
  };
  struct Case {
    const char* path;
    int ann, bob, all, none, stranger;  // stranger: signed in, no user of the folder's application
  } cases[] = {
      {"download/mine.xlsx", 200, 404, 200, 404, 404},        // ann's report
      {"download/unrecorded.xlsx", 404, 404, 200, 404, 404},  // no recorded owner: readers of all only
      {"template/hand.csv", 200, 200, 200, 404, 404},         // a template put there by hand
      {"template/made.xlsx", 404, 200, 200, 404, 404},        // a workbook made for bob among the templates
      {"download/.owners/mine.xlsx", 404, 404, 404, 404, 404},  // the owner records are no downloads
      {"template/.owners/made.xlsx", 404, 404, 404, 404, 404},
      {"index.css", 200, 200, 200, 200, 200},                 // the rest of the folder stays public
  };
  for (const auto& k : cases) {
    as("ann", false);
    EXPECT_EQ(status(k.path), k.ann) << k.path << " for ann";
    as("bob", false);
    EXPECT_EQ(status(k.path), k.bob) << k.path << " for bob";
    as("", true);
    EXPECT_EQ(status(k.path), k.all) << k.path << " for a reader of all";
    EXPECT_EQ(status(k.path, false), k.none) << k.path << " without a login";
    as("carl", false, true);
    EXPECT_EQ(status(k.path), k.stranger) << k.path << " for a signed-in stranger";
  }
  // Served as a download.
  as("ann", false);
  Response r = c.Get("/test-dl/own/download/mine.xlsx", {cookie});
  EXPECT_EQ(r.body, "PK ann's");
  EXPECT_EQ(r.headers.Get("Cache-Control"), "private, no-store");
}

TEST_F(DownloadsTest, AnExpiredAccessSessionIsNoLogin) {
  Client c(port_);
  std::string login = LoggedIn(c);
  std::string rel = Downloads()[0].rel;
  ASSERT_EQ(c.Get(Url(rel), {login}).status, 200);
  toolkit::Time later = toolkit::Time::Now().Add({7300 * toolkit::Duration::Second});
  acl::v2::SetClock([later] { return later; });
  EXPECT_EQ(c.Get(Url(rel), {login}).status, 404);
}

TEST_F(DownloadsTest, WithoutAnAccessCheckEveryDownloadIsRefused) {
  Client c(port_);
  std::string login = LoggedIn(c);
  wefta::SetDownloadAccessCheck(nullptr);
  EXPECT_EQ(c.Get(Url(Downloads()[0].rel), {login}).status, 404);
  EXPECT_EQ(c.Get("/test-dl/static/app.css").status, 200);
  // The check sees the request's own framework session.
  std::string seen;
  wefta::SetDownloadAccessCheck([&seen](wefta::WebContext& k) {
    seen = toolkit::ToString(k.Session("sessionid", toolkit::Value("")));
    return true;
  });
  EXPECT_EQ(c.Get(Url(Downloads()[0].rel), {login}).status, 200);
  EXPECT_EQ(seen.size(), 32u);
}

TEST_F(DownloadsTest, PublicAssetsNeedNoLogin) {
  Client c(port_);
  for (const std::string rel : {"app.css", "js/app.js"}) {
    Response r = c.Get(Url(rel));
    EXPECT_EQ(r.status, 200) << rel;
    EXPECT_FALSE(r.headers.Has("Content-Disposition")) << rel;
    EXPECT_FALSE(r.headers.Has("Cache-Control")) << rel;
  }
  EXPECT_EQ(c.Get(Url("app.css")).headers.Get("Content-Type"), "text/css; charset=utf-8");
  EXPECT_TRUE(capture_->WaitFor("Downloads of /test-dl/static/ from "));
}

TEST_F(DownloadsTest, EscapesEncodedSlashesAndLinksFindNothing) {
  Client c(port_);
  std::string login = LoggedIn(c);
  struct Case {
    std::string target;
    int anonymous, loggedIn;  // after the redirects
  } cases[] = {
      {"/test-dl/static/download/../download/" + std::string(kStamped), 404, 200},
      {"/test-dl/static/js/%2e%2e/download/" + std::string(kStamped), 404, 200},
      {"/test-dl/static/download/../../../secret.txt", 404, 404},
      {"/test-dl/static/download/..%2f..%2f..%2fsecret.txt", 404, 404},
      {"/test-dl/static/download%2f" + std::string(kStamped), 404, 404},
      {"/test-dl/static/js%2F..%2Fdownload%2F" + std::string(kStamped), 404, 200},
      {"/test-dl/static/app.css%2F", 404, 404},
      {"/test-dl/static/download/escape.txt", 404, 404},
      {"/test-dl/static/download/", 404, 404},
      {"/test-dl/static/download", 404, 404},
      {"/test-dl/static/download/2026/", 404, 404},
      {"/test-dl/static/Download/" + std::string(kStamped), 404, 404},
      {"/test-dl/static/exports/", 404, 404},
  };
  for (const auto& tc : cases) {
    Response a = Follow(c, tc.target);
    EXPECT_EQ(a.status, tc.anonymous) << tc.target;
    Response b = Follow(c, tc.target, {login});
    EXPECT_EQ(b.status, tc.loggedIn) << tc.target;
    for (const Response* r : {&a, &b}) {
      EXPECT_EQ(r->body.find("secret"), std::string::npos) << tc.target;
      if (r->status != 200) {
        EXPECT_EQ(r->body.find("PK"), std::string::npos) << tc.target;
      }
    }
  }
}

TEST_F(DownloadsTest, TwoExportsOfOneNameInOneSecondGetTwoFiles) {
  constexpr int kExports = 6;
  std::vector<std::string> names(kExports);
  std::vector<std::thread> threads;
  for (int i = 0; i < kExports; ++i) {
    threads.emplace_back([&names, i] {
      Client c(port_);
      names[static_cast<size_t>(i)] = c.Get("/test-dl/report/export?who=request-" + std::to_string(i)).body;
    });
  }
  for (auto& t : threads) t.join();

  std::set<std::string> expected{kStamped};
  for (int n = 2; n <= kExports; ++n) expected.insert(wefta::NumberedReportName(kStamped, n));
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);
  Client c(port_);
  std::string login = LoggedIn(c);
  for (int i = 0; i < kExports; ++i) {
    const std::string& name = names[static_cast<size_t>(i)];
    std::string want = "report of request-" + std::to_string(i);
    EXPECT_EQ(ReadFile(fs::path(gExportFolder) / name), want) << name;
    Response r = c.Get(Url("exports/" + name), {login});
    EXPECT_EQ(r.status, 200) << name;
    EXPECT_EQ(r.body, want) << name;
    EXPECT_EQ(r.headers.Get("Content-Disposition"), "attachment; filename=\"" + name + "\"");
    EXPECT_EQ(c.Get(Url("exports/" + name)).status, 404) << name;
  }
  for (const auto& name : names) fs::remove(fs::path(gExportFolder) / name);
}

// ---- report files ----

TEST(ReportFile, NumberedNamesGoBeforeTheExtension) {
  struct Case {
    std::string name;
    int n;
    std::string want;
  } cases[] = {
      {"Report.xlsx", 1, "Report.xlsx"},
      {"Report.xlsx", 2, "Report (2).xlsx"},
      {"Report.xlsx", 11, "Report (11).xlsx"},
      {"Report", 3, "Report (3)"},
      {"Gantt.chart.tar.gz", 2, "Gantt.chart.tar (2).gz"},
      {".hidden", 2, ".hidden (2)"},
      {"Scorecard 2026.", 2, "Scorecard 2026 (2)."},
  };
  for (const auto& tc : cases) EXPECT_EQ(wefta::NumberedReportName(tc.name, tc.n), tc.want) << tc.name << tc.n;
}

TEST(ReportFile, NeverReplacesAFileAndAnswersTheNameWritten) {
  TempDir dir;
  std::string folder = dir.Path().string();
  dir.Write("Audit.xlsx", "older report");
  dir.Write("Audit (2).xlsx", "another request's report");
  auto [file, err] = wefta::WriteReportFile(folder + "/", "Audit.xlsx", "new report");
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(file.Name, "Audit (3).xlsx");
  EXPECT_EQ(file.Path, folder + "/Audit (3).xlsx");
  EXPECT_EQ(ReadFile(dir.Path() / "Audit.xlsx"), "older report");
  EXPECT_EQ(ReadFile(dir.Path() / "Audit (2).xlsx"), "another request's report");
  EXPECT_EQ(ReadFile(file.Path), "new report");

  // A reserved file is empty, private to the owner and the group, and holds its name against others.
  auto [reserved, rerr] = wefta::CreateReportFile(folder, "Users.pdf");
  ASSERT_FALSE(rerr) << rerr.Text();
  EXPECT_EQ(reserved.Name, "Users.pdf");
  EXPECT_EQ(fs::file_size(reserved.Path), 0u);
  struct stat st;
  ASSERT_EQ(::stat(reserved.Path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0007, 0u);
  auto [second, serr] = wefta::CreateReportFile(folder, "Users.pdf");
  EXPECT_EQ(second.Name, "Users (2).pdf");

  // A dangling link under the name is a taken name, never followed.
  fs::create_symlink(dir.Path() / "elsewhere.txt", dir.Path() / "Link.csv");
  auto [linked, lerr] = wefta::WriteReportFile(folder, "Link.csv", "rows");
  EXPECT_EQ(linked.Name, "Link (2).csv");
  EXPECT_FALSE(fs::exists(dir.Path() / "elsewhere.txt"));
}

TEST(ReportFile, ConcurrentCreatesOfOneNameGetDistinctFiles) {
  TempDir dir;
  constexpr int kThreads = 16;
  std::vector<std::string> names(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      auto [file, err] = wefta::WriteReportFile(dir.Path().string(), "Gantt.xlsx", "thread " + std::to_string(i));
      names[static_cast<size_t>(i)] = err ? "ERR " + err.Text() : file.Name;
    });
  }
  for (auto& t : threads) t.join();
  std::set<std::string> distinct(names.begin(), names.end());
  EXPECT_EQ(distinct.size(), static_cast<size_t>(kThreads));
  for (int i = 0; i < kThreads; ++i)
    EXPECT_EQ(ReadFile(dir.Path() / names[static_cast<size_t>(i)]), "thread " + std::to_string(i));
}

TEST(ReportFile, BadNamesAndFoldersAreErrorsThatWriteNothing) {
  TempDir dir;
  std::string folder = dir.Path().string();
  for (const std::string& name : {std::string(), std::string("."), std::string(".."), std::string("../Report.xlsx"),
                                 std::string("sub/Report.xlsx"), std::string("Re\0port.xlsx", 12)}) {
    auto [file, err] = wefta::CreateReportFile(folder, name);
    EXPECT_TRUE(err) << name;
    EXPECT_TRUE(file.Name.empty()) << name;
  }
  auto [missing, merr] = wefta::WriteReportFile(folder + "/nowhere", "Report.xlsx", "x");
  EXPECT_NE(merr.Text().find("No such file or directory"), std::string::npos) << merr.Text();
  auto [empty, eerr] = wefta::CreateReportFile("", "Report.xlsx");
  EXPECT_TRUE(eerr);
  EXPECT_TRUE(fs::is_empty(dir.Path()));
}

TEST(AttachmentDisposition, QuotesEscapesAndEncodesTheName) {
  struct Case {
    std::string name, want;
  } cases[] = {
      {"Report.xlsx", "attachment; filename=\"Report.xlsx\""},
      {"Initiative Master (2).xlsx", "attachment; filename=\"Initiative Master (2).xlsx\""},
      {"a\"b\\c.pdf", "attachment; filename=\"a\\\"b\\\\c.pdf\""},
      {"Bilan \xC3\xA9t\xC3\xA9.pdf",
       "attachment; filename=\"Bilan __t__.pdf\"; filename*=UTF-8''Bilan%20%C3%A9t%C3%A9.pdf"},
      {"line\r\nX-Evil: 1.csv", "attachment; filename=\"line__X-Evil: 1.csv\"; "
                                "filename*=UTF-8''line%0D%0AX-Evil%3A%201.csv"},
  };
  for (const auto& tc : cases) EXPECT_EQ(wefta::AttachmentDisposition(tc.name), tc.want) << tc.name;
}

}  // namespace
}  // namespace wefta_test
