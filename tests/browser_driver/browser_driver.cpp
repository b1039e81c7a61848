#include "browser_driver/browser_driver.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

#include "browser_driver/request_recorder.h"
#include "toolkit/format.h"

namespace browser_driver {

namespace fs = std::filesystem;

std::string ChromiumPath() {
  for (const char* p : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
    if (::access(p, X_OK) == 0) return p;
  return std::string();
}

namespace {

// The loopback port of a test server's address ("http://127.0.0.1:<port>/..."), 0 for any other.
int LoopbackPort(const std::string& url) {
  for (const char* origin : {"http://127.0.0.1:", "http://localhost:"}) {
    const std::string o = origin;
    if (url.rfind(o, 0) != 0) continue;
    const int port = std::atoi(url.c_str() + o.size());
    return port > 0 && port < 65536 ? port : 0;
  }
  return 0;
}

// The running test as "<suite>.<test>" (a suite's set-up as "<suite>.SetUpTestSuite").
std::string CurrentTestName() {
  const ::testing::UnitTest* unit = ::testing::UnitTest::GetInstance();
  if (const ::testing::TestInfo* t = unit->current_test_info())
    return std::string(t->test_suite_name()) + "." + t->name();
  if (const ::testing::TestSuite* suite = unit->current_test_suite()) return std::string(suite->name()) + ".SetUpTestSuite";
  return "NoTest.Run";
}

// The requests of every run of the running test, written after each run into the corpus.
struct TestCorpus {
  std::mutex mutex;
  std::string test;
  std::vector<RecordedRequest> requests;
};

TestCorpus& Corpus() {
  static TestCorpus corpus;
  return corpus;
}

void AddToCorpus(std::vector<RecordedRequest> requests) {
  TestCorpus& c = Corpus();
  std::lock_guard<std::mutex> lock(c.mutex);
  const std::string test = CurrentTestName();
  if (test != c.test) {
    c.test = test;
    c.requests.clear();
  }
  for (auto& r : requests) c.requests.push_back(std::move(r));
  RequestRecorder::WriteCorpora(c.requests, CorpusFolder(), c.test);
}

}  // namespace

std::string CorpusFolder() {
  if (const char* dir = std::getenv("PXQ_REQUEST_CORPUS_DIR"); dir && *dir) return dir;
#ifdef PXQ_REQUEST_CORPUS_DIR
  return PXQ_REQUEST_CORPUS_DIR;
#else
  return std::string();
#endif
}

std::string RunChromium(const std::string& url, const std::string& extra) {
  // Every request the pages of a test send to its loopback server goes through a recorder into the
  // corpus, unless the caller records them itself (its own proxy) or recording is switched off.
  const char* record = std::getenv("PXQ_RECORD_REQUESTS");
  const int port = LoopbackPort(url);
  if (port > 0 && extra.find("--proxy-server") == std::string::npos && !CorpusFolder().empty() &&
      !(record && std::string(record) == "0")) {
    std::vector<RecordedRequest> requests;
    std::string out;
    {
      RequestRecorder recorder(port);
      if (recorder.Port() == 0) return RunChromiumDirect(url, extra);
      out = RunChromiumDirect(url, recorder.ChromiumFlags() + " " + extra);
      requests = recorder.Requests();
    }
    AddToCorpus(std::move(requests));
    return out;
  }
  return RunChromiumDirect(url, extra);
}

std::string RunChromiumDirect(const std::string& url, const std::string& extra) {
  char tmpl[] = "/tmp/pxq-chromium-XXXXXX";
  const char* made = ::mkdtemp(tmpl);
  if (made == nullptr) return std::string();
  std::string profile = made;
  // The budget is virtual time: it passes only while the page has nothing to do, so a run that ends its
  // steps early spends the rest at once. It is several steps' waits long: on a loaded machine time that
  // passes while a page waits for the server can be counted too, and a run cut short checks nothing.
  std::string cmd = "exec timeout 600 " + ChromiumPath() +
                    " --headless --no-sandbox --disable-gpu --disable-background-networking"
                    " --disable-component-update --disable-sync --no-first-run --disable-extensions"
                    " --disable-dev-shm-usage --window-size=1280,860 --virtual-time-budget=120000"
                    " --user-data-dir=" + profile + " " + extra + " '" + url + "'";
  // The browser prints the document once its time budget is spent, but now and then does not exit after
  // that: the reading stops at the end of the document, and the browser's process group is ended then.
  std::string out;
  int fds[2];
  if (::pipe(fds) == 0) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setpgid(0, 0);
      ::dup2(fds[1], 1);
      const int quiet = ::open("/dev/null", O_WRONLY);
      if (quiet >= 0) ::dup2(quiet, 2);
      ::close(fds[0]);
      ::close(fds[1]);
      ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    if (pid > 0) {
      ::setpgid(pid, pid);
      std::array<char, 4096> buf;
      ssize_t n;
      while ((n = ::read(fds[0], buf.data(), buf.size())) != 0) {
        if (n < 0) {
          if (errno == EINTR) continue;
          break;
        }
        const size_t from = out.size() > 8 ? out.size() - 8 : 0;
        out.append(buf.data(), static_cast<size_t>(n));
        if (out.find("</html>", from) != std::string::npos) break;
      }
      ::kill(-pid, SIGTERM);
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
    ::close(fds[0]);
  }
  std::error_code ec;
  fs::remove_all(profile, ec);
  return out;
}

std::string DriverPage(const std::string& startURL, const std::vector<std::string>& steps, int waitMillis) {
  std::string list;
  for (const std::string& s : steps) {
    if (!list.empty()) list += ",\n";
    list += s;
  }
  return "<!DOCTYPE html><html><head><title>driver</title><style>html,body{margin:0;height:100%}"
         "iframe{border:0;width:100%;height:100%;display:block}pre{display:none}</style></head><body>"
         "<iframe id=\"f\" src=" + toolkit::Quote(startURL) + "></iframe><pre id=\"seen\"></pre><script>\n"
         "var steps = [\n" + list + "\n];\n"
         "var f = document.getElementById('f'), i = 0, tries = 0, started = false, over = false, limit = " +
         std::to_string(waitMillis / 50 + 1) + ";\n"
         "function tick() {\n"
         "  if (over) return;\n"
         "  var d = null, w = null;\n"
         "  try { d = f.contentDocument; w = f.contentWindow; } catch (e) {}\n"
         "  if (i >= steps.length) { document.getElementById('seen').textContent = d ? d.documentElement.outerHTML : '';\n"
         "    over = true; document.title = 'DONE'; return; }\n"
         "  var s = steps[i], ok = false;\n"
         "  try { ok = !!(d && d.readyState === 'complete' && (!s.wait || s.wait(d, w))); } catch (e) { ok = false; }\n"
         "  if (!ok) {\n"
         "    if (++tries > limit) { over = true; document.title = 'FAILED at step ' + i + ': ' + (s.what || '') + ' (at ' + (w ? w.location.pathname : '?') + ')';\n"
         "      document.getElementById('seen').textContent = d ? d.documentElement.outerHTML : ''; return; }\n"
         "    setTimeout(tick, 50); return;\n"
         "  }\n"
         "  tries = 0; i++;\n"
         "  try { if (s.act) s.act(d, w); } catch (e) { over = true; document.title = 'FAILED at step ' + (i - 1) + ': ' + (s.what || '') + ': ' + e; return; }\n"
         "  setTimeout(tick, 100);\n"
         "}\n"
         "// One chain of steps, started by the frame's first load or after 200 ms, whichever comes first.\n"
         "function start() { if (started) return; started = true; tick(); }\n"
         "f.onload = function () { setTimeout(start, 50); };\n"
         "setTimeout(start, 200);\n"
         "</script></body></html>";
}

namespace {

std::string Decode(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&') {
      static const std::pair<const char*, char> kEntities[] = {
          {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&nbsp;", ' '}};
      bool done = false;
      for (const auto& [name, c] : kEntities) {
        size_t n = std::char_traits<char>::length(name);
        if (s.compare(i, n, name) == 0) {
          out.push_back(c);
          i += n - 1;
          done = true;
          break;
        }
      }
      if (done) continue;
    }
    out.push_back(s[i]);
  }
  return out;
}

}  // namespace

std::string SeenMarkup(const std::string& dumpedDom) {
  size_t open = dumpedDom.find("<pre id=\"seen\">");
  if (open == std::string::npos) return std::string();
  open += 15;
  size_t close = dumpedDom.find("</pre>", open);
  if (close == std::string::npos) return std::string();
  return Decode(dumpedDom.substr(open, close - open));
}

std::string FailureOf(const std::string& dumpedDom) {
  size_t open = dumpedDom.find("<title>FAILED");
  if (open == std::string::npos) {
    if (dumpedDom.find("<title>DONE</title>") != std::string::npos) return std::string();
    // Neither failed nor done: the steps' script did not run (a syntax error in a step) or the run ended
    // before the last step; either way nothing was checked.
    if (dumpedDom.find("<title>driver</title>") != std::string::npos)
      return "FAILED: the steps did not run to their end (a script error in a step, or the run was cut short)";
    return "FAILED: no driver page in the browser's output";
  }
  open += 7;
  size_t close = dumpedDom.find("</title>", open);
  return Decode(dumpedDom.substr(open, close == std::string::npos ? std::string::npos : close - open));
}

std::string BodyAttribute(const std::string& dumpedDom, const std::string& name) {
  const std::string marker = name + "=\"";
  const size_t at = dumpedDom.find(marker);
  if (at == std::string::npos) return std::string();
  const size_t end = dumpedDom.find('"', at + marker.size());
  return dumpedDom.substr(at + marker.size(), end - at - marker.size());
}

}  // namespace browser_driver
