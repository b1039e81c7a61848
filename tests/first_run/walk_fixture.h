// The real server program walked in the browser: a copy of the shipped webapp folder in a temporary
// folder of its own (an empty store, a port of its own), the server started there, headless Chromium
// driven through the pages by a list of steps (tests/browser_driver), and the helpers the walks share:
// a watcher of console errors and failed requests, steps that run it, the sign-in and page steps.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "browser_driver/browser_driver.h"
#include "browser_driver/page_checks.h"
#include "browser_driver/request_recorder.h"
#include "toolkit/format.h"

namespace first_run_test {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

// A port nobody listens on now (the server takes it from its configuration file).
inline int FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  ::close(fd);
  return ntohs(a.sin_port);
}

// Replaces the value of `key=` in a configuration file.
inline void SetKey(const fs::path& file, const std::string& key, const std::string& value) {
  std::string text = ReadFile(file);
  std::regex line("(^|\n)" + key + "=[^\n]*");
  WriteFile(file, std::regex_replace(text, line, "$1" + key + "=" + value));
}

// The steps' shared part: every document the frame shows is watched for console errors, uncaught
// failures and failed requests (the browser's resource timings, answers of 400 and above), and the
// findings are kept in `problems`, which the last step writes into the page the driver copies out.
inline constexpr const char* kWatcher = R"JS((function () {
  window.problems = [];
  window.watch = function (d, w) {
    if (!w || !d) return;
    if (!w.__watched) {
      w.__watched = true;
      var where = function () { return w.location.pathname + w.location.search; };
      var ce = w.console.error;
      w.console.error = function () { window.problems.push('console error at ' + where() + ': ' +
        Array.prototype.join.call(arguments, ' ')); return ce.apply(w.console, arguments); };
      w.addEventListener('error', function (e) {
        var t = e.target && e.target !== w ? (e.target.src || e.target.href || e.target.tagName) : e.message;
        window.problems.push('error at ' + where() + ': ' + t);
      }, true);
      w.addEventListener('unhandledrejection', function (e) {
        window.problems.push('unhandled failure at ' + where() + ': ' + (e.reason && e.reason.message || e.reason));
      });
    }
    w.__seenEntries = w.__seenEntries || {};
    var entries = w.performance.getEntriesByType('navigation').concat(w.performance.getEntriesByType('resource'));
    entries.forEach(function (e) {
      var key = e.name + ' ' + e.startTime;
      if (w.__seenEntries[key]) return;
      w.__seenEntries[key] = true;
      if (e.responseStatus >= 400) window.problems.push('request answered ' + e.responseStatus + ': ' + e.name);
    });
  };
  window.go = function (w, path) { w.location.assign(path); };
  window.text = function (d) { return d.body ? d.body.textContent : ''; };
  return {what: 'the watcher is ready'};
})())JS";

// What a walk does on every page it comes to (a step of its own, before the watcher): when a step's wait
// holds on a page or tab it has not looked at yet (see below), the page is checked
// as a person at 1,440 px would see it (browser_driver's layoutFaults: what sticks out of its card or the
// window, a table cut by its box, a word broken across lines), each finding kept among the watcher's
// problems with the step and the page; and, where the browser takes pictures (pxqPicture), the step waits
// for the window's picture, "<application>/<prefix>-<nnn>-<step>.png". A page is told apart by its path, query,
// title and shown tabs.
inline std::string LookStep(const std::string& prefix) {
  return "(function () { " + browser_driver::PageChecks() +
         "\n window.layoutFaults = layoutFaults; window.pictureCount = 0;"
         " window.pxqPictureTaken = function () { window.picturePending = false; };"
         " window.look = function (d, w, what, wait) {"
         "  if (window.picturePending) return false;"
         "  if (window.pictured) { window.pictured = false; return true; }"
         "  var held = wait(); if (!held || !d.body) return held;"
         "  var tabs = Array.prototype.filter.call(d.querySelectorAll('[role=tab][aria-selected=true]'), function (t) {"
         "   return t.getClientRects().length > 0; }).map(function (t) { return t.textContent.trim(); }).join(', ');"
         "  var view = w.location.pathname + w.location.search + ' ' + d.title + ' ' + tabs; if (view === window.lookedAt) return held;"
         "  window.lookedAt = view;"
         "  var found = window.layoutFaults(d, w);"
         "  if (found && window.problems) window.problems.push('the page at ' + w.location.pathname + (tabs ? ' (' + tabs + ')' : '') +"
         "   ' as the step ' + JSON.stringify(what) + ' found it: ' + found);"
         "  if (!window.pxqPicture) return held;"
         "  var n = String(++window.pictureCount); while (n.length < 3) n = '0' + n;"
         "  var step = what.toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-+|-+$/g, '').slice(0, 80);"
         "  var app = (w.location.pathname.split('/')[1] || 'main').replace(/[^a-z0-9-]/g, '') || 'main';"
         "  window.picturePending = window.pictured = true;"
         "  window.pxqPicture(app + '/' + " + toolkit::Quote(prefix) + " + '-' + n + (step ? '-' + step : ''));"
         "  return false; };"
         " return {what: 'the page checks are ready'}; })()";
}

// A step's wait member: the watcher runs, then the wait's body (a function's body on d and w), which in a
// walk goes through the look at each new page.
inline std::string WatchedWait(const std::string& what, const std::string& body) {
  return "wait: function (d, w) { watch(d, w); var held = function () { " + body + " };"
         " return window.look ? look(d, w, " + toolkit::Quote(what) + ", held) : held(); }";
}

// A step whose wait also runs the watcher (and, in a walk, the look at each new page).
inline std::string Step(const std::string& what, const std::string& wait, const std::string& act = "") {
  std::string s = "{what: " + toolkit::Quote(what) + ", " + WatchedWait(what, wait);
  if (!act.empty()) s += ", act: function (d, w) { " + act + " }";
  return s + "}";
}

class FirstRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    char tmpl[] = "/tmp/pxq-first-run-XXXXXX";
    root_ = ::mkdtemp(tmpl);
    webapp_ = root_ / "webapp";
    fs::copy(fs::path(FIRST_RUN_SOURCE_DIR) / "webapp", webapp_, fs::copy_options::recursive);
    std::error_code ec;
    fs::remove_all(webapp_ / "data", ec);  // an empty store
    port_ = FreePort();
    SetKey(webapp_ / "apps/main/conf/app.conf", "port", std::to_string(port_));
    SetKey(webapp_ / "kafka.conf", "portOurApps", std::to_string(port_));
    BeforeStart();
    if (HasFatalFailure() || IsSkipped()) return;

    // The server's standard output comes through a pipe: its line "Start listening on server", written
    // once the socket listens, is what the walk waits for; everything is copied to server.out.
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::chdir(webapp_.c_str()) != 0) ::_exit(126);
      std::string err = (root_ / "server.err").string();
      if (::dup2(out[1], 1) < 0 || !std::freopen(err.c_str(), "w", stderr)) ::_exit(126);
      ::close(out[0]);
      ::close(out[1]);
      ::execl(FIRST_RUN_SERVER, FIRST_RUN_SERVER, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    ASSERT_GT(pid_, 0);
    reader_ = std::thread([this, fd = out[0]] {
      std::ofstream copy(root_ / "server.out", std::ios::binary);
      char buf[4096];
      for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        std::lock_guard<std::mutex> lock(outputMutex_);
        if (n <= 0) {
          outputEnded_ = true;
          outputChanged_.notify_all();
          break;
        }
        copy.write(buf, n);
        copy.flush();
        output_.append(buf, static_cast<size_t>(n));
        outputChanged_.notify_all();
      }
      ::close(fd);
    });
    std::unique_lock<std::mutex> lock(outputMutex_);
    outputChanged_.wait(lock, [&] { return outputEnded_ || output_.find("Start listening on server") != std::string::npos; });
    ASSERT_FALSE(outputEnded_) << "the server did not start:\n" << output_ << ReadFile(root_ / "server.err");
    recorder_ = std::make_unique<browser_driver::RequestRecorder>(port_);
  }

  void TearDown() override {
    // Every request the pages sent, into build/request-corpus/<application>/<suite>.<test>.jsonl.
    if (recorder_) {
      const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
      recorder_->WriteCorpora(FIRST_RUN_CORPUS_DIR, std::string(test->test_suite_name()) + "." + test->name());
      recorder_.reset();
    }
    if (pid_ > 0) {
      ::kill(pid_, SIGINT);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    if (reader_.joinable()) reader_.join();  // the pipe ends with the server
    std::error_code ec;
    if (!root_.empty() && !std::getenv("FIRST_RUN_KEEP")) fs::remove_all(root_, ec);
  }

  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Runs once the webapp copy is in place and before the server starts: a walk's own settings.
  virtual void BeforeStart() {}

  // The password file of the first start holds "admin <password>".
  std::string FirstPassword() {
    std::string file = ReadFile(webapp_ / "data/main-admin-password.txt");
    EXPECT_EQ(file.rfind("admin ", 0), 0u) << file;
    return file.size() > 6 ? file.substr(6, file.find('\n') - 6) : std::string();
  }

  // Runs the steps in Chromium from the driver page, which the portal serves as a static file; the
  // failure of a step, or "" and the markup the last step left. A step may wait 20 s of the browser's
  // virtual time (which stands still while a request is under way), less than the driver's whole
  // budget, so a step that never comes names itself.
  //
  // The walk runs in a window of 1,440 x 900 and looks at every page and tab it comes to (LookStep): what
  // is broken there is among the watcher's problems, and the window's picture goes into
  // build/walk-pictures/<application>/<suite>.<test>-<walk>-<nnn>-<step>.png, a test's pictures made
  // again by each of its runs.
  std::pair<std::string, std::string> Walk(const std::vector<std::string>& steps) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    const fs::path pictures(FIRST_RUN_PICTURES_DIR);
    if (walks_ == 0) {
      std::error_code ec;
      for (const auto& app : fs::directory_iterator(pictures, ec))
        for (const auto& f : fs::directory_iterator(app.path(), ec))
          if (f.path().filename().string().rfind(name + "-", 0) == 0) fs::remove(f.path(), ec);
    }
    std::vector<std::string> looked = {LookStep(name + "-" + std::to_string(++walks_))};
    looked.insert(looked.end(), steps.begin(), steps.end());
    WriteFile(webapp_ / "apps/main/assets/first-run-driver.html", browser_driver::DriverPage("/", looked, 20000));
    std::string dom = browser_driver::RunChromiumWithPictures(
        Base() + "/main/static/first-run-driver.html",
        RecorderFlags() + "--enable-logging --v=0 --log-file=" + (root_ / "chromium.log").string(), pictures.string(), 1440, 900);
    return {browser_driver::FailureOf(dom), browser_driver::SeenMarkup(dom)};
  }

  // build/e2e-shots/, made when missing.
  static fs::path ShotFolder() {
    fs::path dir(FIRST_RUN_SHOTS_DIR);
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir;
  }

  // A screenshot of the page the steps end on (the driver's frame fills the window; `window` as
  // "width,height" sizes it, "" keeps the driver's).
  void Shot(const std::vector<std::string>& steps, const std::string& file, const std::string& window = "") {
    WriteFile(webapp_ / "apps/main/assets/first-run-driver.html", browser_driver::DriverPage("/", steps, 20000));
    fs::path out = ShotFolder() / file;
    std::error_code ec;
    fs::remove(out, ec);
    browser_driver::RunChromium(Base() + "/main/static/first-run-driver.html",
                                RecorderFlags() + (window.empty() ? "" : "--window-size=" + window + " ") +
                                    "--screenshot=" + out.string());
    EXPECT_GT(fs::exists(out) ? fs::file_size(out) : 0, 0u) << "no screenshot " << out;
  }

  // A PDF the walk saved (at `pdf`) read as its reader would: "" when every page is A4 and pdftoppm
  // renders it (into build/walk-pictures/<application>/<suite>.<test>-<name>-<n>.png, beside the walk's
  // pictures) with ink, and pdftotext reads each of its key texts (a table's row as its cells a blank
  // apart); otherwise what is missing.
  static std::string WalkPdf(const fs::path& pdf, const std::string& application, const std::string& name,
                             const std::vector<std::string>& keyTexts) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const fs::path folder = fs::path(FIRST_RUN_PICTURES_DIR) / application;
    std::error_code ec;
    fs::create_directories(folder, ec);
    const std::string prefix = (folder / (std::string(test->test_suite_name()) + "." + test->name() + "-" + name)).string();
    return browser_driver::PdfFaults(browser_driver::ReadPdf(pdf, prefix), keyTexts);
  }

  // The problems the watcher found on the way (a JSON list), from the markup of the last step.
  static std::string Problems(const std::string& seen) {
    std::smatch m;
    if (!std::regex_search(seen, m, std::regex("data-problems=\"([^\"]*)\""))) return "(the walk did not end)";
    return m[1].str();
  }

  // The browser's console lines (the pages never write to the console, so every line is an error or a
  // warning of the browser, such as an uncaught failure or a refused request).
  std::string ConsoleLines() {
    std::string out;
    std::istringstream lines(ReadFile(root_ / "chromium.log"));
    for (std::string line; std::getline(lines, line);)
      if (line.find(":CONSOLE") != std::string::npos) out += line + "\n";
    return out;
  }

  // Chromium's flags that send the pages' requests through the recorder.
  std::string RecorderFlags() const { return recorder_ ? recorder_->ChromiumFlags() + " " : std::string(); }

  fs::path root_, webapp_;
  int port_ = 0;
  int walks_ = 0;  // the test's walks so far
  std::unique_ptr<browser_driver::RequestRecorder> recorder_;
  pid_t pid_ = -1;
  std::thread reader_;
  std::mutex outputMutex_;
  std::condition_variable outputChanged_;
  std::string output_;
  bool outputEnded_ = false;
};

// The portal's landing page lists the application: its card is clicked.
inline std::string CardStep(const std::string& what, const std::string& name) {
  const std::string find = "Array.prototype.filter.call(d.querySelectorAll('#apps a.app-card'), function (a) {"
                           " var n = a.querySelector('.app-name'); return n && n.textContent === " + toolkit::Quote(name) + "; })[0]";
  return Step(what, "return w.location.pathname === '/main/dashboard/index' && !!" + find + ";", find + ".click();");
}

// The name of duv-ev's administration on the portal's list, which also lists web-cb for the seeded
// administrator.
inline constexpr const char* kDuvEvEntry = "duv-ev Administration";

// Signs in as the administrator with the password (a JavaScript literal) on the login page.
inline std::string LoginStep(const std::string& what, const std::string& secret) {
  return Step(what, "return w.location.pathname === '/main/auth/login' && d.getElementById('login-form');",
              "d.getElementById('username').value = 'admin'; d.getElementById('password').value = " + secret +
                  "; d.getElementById('login-submit').click();");
}

// A page reached by a click: its path and its own title ("PXQ – <name>", set by the shared script).
inline std::string PageStep(const std::string& what, const std::string& path, const std::string& title,
                     const std::string& act, const std::string& more = "") {
  return Step(what, "if (/Page not available|Access denied/.test(d.title + ' ' + (d.body ? d.body.textContent.slice(0, 400) : '')))"
                    " throw new Error(" + toolkit::Quote(what + ": ") + " + text(d).slice(0, 300));"
                    "return w.location.pathname === '" + path + "' && d.title === 'PXQ \\u2013 " + title + "'" + (more.empty() ? "" : " && (function () { " + more + " })()") + ";",
              act);
}

// The application menu (the page's sidebar) is loaded and offers the entry; clicking it.
inline std::string MenuReady(const std::string& title) {
  return "(function () { var n = d.getElementById('sidebar'); if (!n || n.getAttribute('data-loaded') !== '1') return false;"
         " return Array.prototype.some.call(d.querySelectorAll('#sidebar-menu a'), function (a) {"
         " return a.textContent.trim() === " + toolkit::Quote(title) + "; }); })()";
}
inline std::string MenuClick(const std::string& title) {
  return "Array.prototype.filter.call(d.querySelectorAll('#sidebar-menu a'), function (a) {"
         " return a.textContent.trim() === " + toolkit::Quote(title) + "; })[0].click();";
}

}  // namespace first_run_test
