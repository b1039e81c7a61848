#include "browser_driver/browser_driver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

#include "browser_driver/request_recorder.h"
#include "toolkit/format.h"
#include "toolkit/image.h"
#include "toolkit/json.h"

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

namespace {

// Chromium's debugging pipe: commands go to its descriptor 3, answers and events come from its
// descriptor 4, each message a JSON text ended by a NUL byte.
class DebugPipe {
 public:
  DebugPipe(int to, int from, std::chrono::steady_clock::time_point deadline) : to_(to), from_(from), deadline_(deadline) {}

  // Sends the command and gives its answer's "result" (absent on an error or when the run is over);
  // events that come meanwhile are kept for Next.
  toolkit::Value Call(const std::string& method, const std::string& params = "{}", const std::string& session = "") {
    const long id = ++last_;
    std::string msg = "{\"id\":" + std::to_string(id) + ",\"method\":" + toolkit::Quote(method) + ",\"params\":" + params;
    if (!session.empty()) msg += ",\"sessionId\":" + toolkit::Quote(session);
    msg += "}";
    msg.push_back('\0');
    for (size_t at = 0; at < msg.size();) {
      const ssize_t n = ::write(to_, msg.data() + at, msg.size() - at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return toolkit::Value();
      at += static_cast<size_t>(n);
    }
    for (;;) {
      toolkit::Value m;
      if (!Read(&m, -1)) return toolkit::Value();
      const toolkit::M fields = m.AsM();
      const toolkit::Value got = fields.Get("id");
      if (got.IsAbsent()) {
        events_.push_back(m);
        continue;
      }
      if (Number(got) == id) return fields.Get("result");
    }
  }

  // The next event, waiting at most `millis`; false when none came.
  bool Next(toolkit::Value* event, int millis) {
    if (!events_.empty()) {
      *event = events_.front();
      events_.erase(events_.begin());
      return true;
    }
    for (;;) {
      toolkit::Value m;
      if (!Read(&m, millis)) return false;
      if (m.AsM().Get("id").IsAbsent()) {
        *event = m;
        return true;
      }
    }
  }

  bool Over() const { return over_ || std::chrono::steady_clock::now() > deadline_; }

  static long Number(const toolkit::Value& v) { return v.IsNumber() ? static_cast<long>(v.Int()) : std::atol(v.Str().c_str()); }

 private:
  // One message, waiting at most `millis` (-1: until the deadline) for it to begin.
  bool Read(toolkit::Value* out, int millis) {
    const auto until = millis < 0 ? deadline_ : std::min(deadline_, std::chrono::steady_clock::now() + std::chrono::milliseconds(millis));
    for (;;) {
      const size_t end = buffer_.find('\0');
      if (end != std::string::npos) {
        auto [v, err] = toolkit::ParseJson(std::string_view(buffer_).substr(0, end));
        buffer_.erase(0, end + 1);
        if (err || !v.IsMap()) continue;
        *out = v;
        return true;
      }
      if (over_) return false;
      const auto now = std::chrono::steady_clock::now();
      // A message under way is read to its end whatever the wait asked for.
      if (now >= until && buffer_.empty()) {
        if (now >= deadline_) over_ = true;
        return false;
      }
      if (now >= deadline_) {
        over_ = true;
        return false;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>((buffer_.empty() ? until : deadline_) - now).count();
      pollfd p{from_, POLLIN, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(std::max<long long>(1, std::min<long long>(left, 1000))));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) continue;
      char buf[65536];
      const ssize_t n = ::read(from_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        over_ = true;
        return false;
      }
      buffer_.append(buf, static_cast<size_t>(n));
    }
  }

  int to_, from_;
  std::chrono::steady_clock::time_point deadline_;
  long last_ = 0;
  bool over_ = false;
  std::string buffer_;
  std::vector<toolkit::Value> events_;
};

// A picture's name as a file name under the pictures' folder: parts of letters, digits, "-", "_" and "."
// that do not begin with ".", joined by "/" (folders of the pictures' folder, never above it).
bool PictureName(const std::string& name) {
  if (name.empty() || name.size() > 200) return false;
  bool partStart = true;
  for (char c : name) {
    if (c == '/') {
      if (partStart) return false;
      partStart = true;
      continue;
    }
    if (partStart && c == '.') return false;
    partStart = false;
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') return false;
  }
  return !partStart;
}

// The page's value of the expression ("" when it is no text).
std::string Evaluate(DebugPipe& pipe, const std::string& session, const std::string& expression) {
  const toolkit::Value r = pipe.Call("Runtime.evaluate", "{\"expression\":" + toolkit::Quote(expression) + ",\"returnByValue\":true}", session);
  return r.IsMap() ? r.AsM().Get("result").AsM().Get("value").Str() : std::string();
}

}  // namespace

std::string RunChromiumWithPictures(const std::string& url, const std::string& extra, const std::string& pictures,
                                    int width, int height, int seconds) {
  char tmpl[] = "/tmp/pxq-chromium-XXXXXX";
  const char* made = ::mkdtemp(tmpl);
  if (made == nullptr) return std::string();
  const std::string profile = made;
  const std::string cmd = "exec " + ChromiumPath() +
                          " --headless --no-sandbox --disable-gpu --disable-background-networking"
                          " --disable-component-update --disable-sync --no-first-run --disable-extensions"
                          " --disable-dev-shm-usage --remote-debugging-pipe --window-size=" + std::to_string(width) + "," +
                          std::to_string(height) + " --user-data-dir=" + profile + " " + extra + " about:blank";
  int commands[2], answers[2];
  if (::pipe(commands) != 0) return std::string();
  if (::pipe(answers) != 0) {
    ::close(commands[0]);
    ::close(commands[1]);
    return std::string();
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    const int quiet = ::open("/dev/null", O_WRONLY);
    if (quiet >= 0) {
      ::dup2(quiet, 1);
      ::dup2(quiet, 2);
    }
    // The pipe's ends onto 3 and 4, where the browser looks for them (moved above first, so that
    // neither overwrites the other).
    const int in = ::fcntl(commands[0], F_DUPFD, 10), out = ::fcntl(answers[1], F_DUPFD, 10);
    ::dup2(in, 3);
    ::dup2(out, 4);
    ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(commands[0]);
  ::close(answers[1]);
  std::string dom;
  if (pid > 0) {
    ::setpgid(pid, pid);
    ::signal(SIGPIPE, SIG_IGN);
    DebugPipe pipe(commands[1], answers[0], std::chrono::steady_clock::now() + std::chrono::seconds(seconds));
    // The browser's first page, once it is there.
    std::string target;
    while (target.empty() && !pipe.Over()) {
      const toolkit::Value r = pipe.Call("Target.getTargets");
      if (!r.IsMap()) break;
      for (const toolkit::Value& t : r.AsM().Get("targetInfos").Items())
        if (t.AsM().GetString("type") == "page") {
          target = t.AsM().GetString("targetId");
          break;
        }
      toolkit::Value ignored;
      if (target.empty()) pipe.Next(&ignored, 100);
    }
    std::string session;
    if (!target.empty()) {
      const toolkit::Value r = pipe.Call("Target.attachToTarget", "{\"targetId\":" + toolkit::Quote(target) + ",\"flatten\":true}");
      if (r.IsMap()) session = r.AsM().GetString("sessionId");
    }
    if (!session.empty()) {
      pipe.Call("Emulation.setDeviceMetricsOverride",
                "{\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) + ",\"deviceScaleFactor\":1,\"mobile\":false}",
                session);
      pipe.Call("Runtime.addBinding", "{\"name\":\"pxqPicture\"}", session);
      // The run's end is the driver page's title turning "DONE" or "FAILED ...": a watcher in the top
      // document tells it through the binding pxqEnded the moment the title changes.
      pipe.Call("Runtime.addBinding", "{\"name\":\"pxqEnded\"}", session);
      pipe.Call("Page.enable", "{}", session);
      pipe.Call("Page.addScriptToEvaluateOnNewDocument",
                "{\"source\":" + toolkit::Quote(
                    "(function () { if (window.top !== window) return; var told = false;"
                    " function check() { var t = document.title;"
                    "  if (!told && (t === 'DONE' || t.indexOf('FAILED') === 0)) { told = true; window.pxqEnded(t); } }"
                    " new MutationObserver(check).observe(document, {subtree: true, childList: true, characterData: true}); })();") +
                    "}",
                session);
      pipe.Call("Runtime.enable", "{}", session);
      pipe.Call("Page.navigate", "{\"url\":" + toolkit::Quote(url) + "}", session);
      std::error_code ec;
      fs::create_directories(pictures, ec);
      while (!pipe.Over()) {
        toolkit::Value event;
        if (pipe.Next(&event, 200)) {
          const toolkit::M e = event.AsM();
          if (e.GetString("method") == "Runtime.bindingCalled") {
            const toolkit::M p = e.Get("params").AsM();
            const std::string name = p.GetString("payload");
            if (p.GetString("name") == "pxqEnded") {
              dom = Evaluate(pipe, session, "'<!DOCTYPE html>\\n' + document.documentElement.outerHTML");
              break;
            }
            if (p.GetString("name") == "pxqPicture" && PictureName(name)) {
              const toolkit::Value shot = pipe.Call("Page.captureScreenshot", "{\"format\":\"png\"}", session);
              if (shot.IsMap()) {
                auto [png, err] = toolkit::DecodeBase64Picture(shot.AsM().GetString("data"));
                if (!err) {
                  const fs::path into = fs::path(pictures) / (name + ".png");
                  fs::create_directories(into.parent_path(), ec);
                  std::ofstream file(into, std::ios::binary | std::ios::trunc);
                  file << png;
                }
              }
              Evaluate(pipe, session, "window.pxqPictureTaken && window.pxqPictureTaken(), ''");
            }
          }
        }
      }
    }
    ::close(commands[1]);
    ::close(answers[0]);
    ::kill(-pid, SIGTERM);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  } else {
    ::close(commands[1]);
    ::close(answers[0]);
  }
  std::error_code ec;
  fs::remove_all(profile, ec);
  return dom;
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
