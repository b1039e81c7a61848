// Route registration and the request pipeline of the server.
#include <algorithm>
#include <exception>
#include <filesystem>

#include "toolkit/format.h"
#include "wefta/app.h"
#include "wefta/gzip.h"
#include "wefta/server.h"
#include "wefta/static_files.h"
#include "wefta/web_context.h"

namespace wefta {

std::string FixUrlPath(const std::string& urlPath, bool preSlash, bool postSlash) {
  std::string p = ToLower(urlPath);
  if (preSlash && (p.empty() || p.front() != '/')) p.insert(p.begin(), '/');
  if (postSlash && (p.empty() || p.back() != '/')) p.push_back('/');
  return p;
}

namespace {

ResponseConfig NewConfig() {
  ResponseConfig c;
  c.OutputType = DefaultOutputType();
  return c;
}

std::string ControllerSegment(const std::string& typeName) {
  std::string n = ToLower(typeName);
  static const std::string suffix = "controller";
  if (n.size() >= suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
    n.resize(n.size() - suffix.size());
  return n;
}

// True when the path is already clean: rooted, and without doubled slashes or "." / ".." segments.
bool IsCleanRequestPath(std::string_view p) {
  if (p.empty() || p.front() != '/') return false;
  for (size_t start = 1; start <= p.size();) {
    size_t end = std::min(p.find('/', start), p.size());
    std::string_view seg = p.substr(start, end - start);
    if (seg == "." || seg == ".." || (seg.empty() && end != p.size())) return false;
    start = end + 1;
  }
  return true;
}

// The access line of a request, "<address><url> <remote address>", each piece with its control
// characters escaped as the log's formatting escapes them; built in the thread's one text, which the
// log copies into its line.
const std::string& AccessLine(const std::string& address, const HttpRequest& req) {
  auto plain = [](std::string_view t) {
    for (unsigned char c : t)
      if (c < 0x20 || c == 0x7F || c == 0xC2) return false;  // 0xC2 may start a C1 control in UTF-8
    return true;
  };
  thread_local std::string line;
  line.clear();
  if (line.capacity() > 4096) line.shrink_to_fit();
  for (const std::string* piece : {&address, &req.URL, &req.RemoteAddr}) {
    if (piece == &req.RemoteAddr) line.push_back(' ');
    if (plain(*piece)) {
      line.append(*piece);
    } else {
      line.append(toolkit::EscapeLogText(*piece));
    }
  }
  return line;
}

// The path with doubled slashes and "." / ".." segments resolved; a final "/" is kept.
std::string CleanRequestPath(const std::string& p) {
  std::string out = toolkit::CleanPath(p);
  if (out.empty() || out.front() != '/') out.insert(out.begin(), '/');
  if (p.size() > 1 && p.back() == '/' && out != "/") out.push_back('/');
  return out;
}

}  // namespace

std::shared_ptr<toolkit::LogEngine> Server::Log() {
  if (!log_) {
    auto [log, err] = toolkit::NewLog(true, false, "", "", "");
    log_ = log;
  }
  return log_;
}

void Server::SetLog(std::shared_ptr<toolkit::LogEngine> log) { log_ = std::move(log); }
void Server::SetAccessLog(bool on) { accessLog_ = on; }
void Server::PreRequest(FnContent fn) { preRequest_ = std::move(fn); }
void Server::PostRequest(FnContent fn) { postRequest_ = std::move(fn); }

toolkit::Error Server::Register(std::shared_ptr<Controller> controller, const std::string& appName) {
  return RegisterWithConfig(std::move(controller), appName, NewConfig());
}

toolkit::Error Server::RegisterWithConfig(std::shared_ptr<Controller> controller, const std::string& appName,
                                          const ResponseConfig& cfg) {
  if (!controller)
    return toolkit::Errorf("Invalid controller object passed (%s). Controller object should be a pointer", "invalid");
  Log()->Infof("Registering %s", std::string(controller->TypeName()));
  std::string segment = ControllerSegment(controller->TypeName());
  std::string prefix = FixUrlPath(appName, true, true) + segment + "/";
  for (const HandlerEntry& h : controller->Handlers()) {
    ResponseConfig c = cfg;
    c.ControllerName = segment;
    c.MethodName = h.name;
    auto call = h.call;
    std::shared_ptr<Controller> self = controller;
    RouteWithConfig(prefix + ToLower(h.name), [self, call](WebContext& k) { return call(self.get(), k); }, c);
  }
  return toolkit::Error();
}

void Server::Route(const std::string& path, FnContent fn) { RouteWithConfig(path, std::move(fn), NewConfig()); }

void Server::LimitBody(const std::string& path, uint64_t bytes) { bodyLimits_[ToLower(path)] = bytes; }

uint64_t Server::DataBodyLimit(const std::string& path) const {
  auto it = bodyLimits_.find(path);
  return it == bodyLimits_.end() ? Limits.dataBodyLimit : it->second;
}

void Server::RouteWithConfig(const std::string& path, FnContent fn, const ResponseConfig& cfg) {
  std::string p = FixUrlPath(path, true, false);
  Log()->Infof("Registering handler for %s", p);
  router_.HandleFunc(p, Pipeline(std::move(fn), cfg));
}

void Server::RouteStatic(const std::string& path, const std::string& folder) { RouteStatic(path, folder, {}); }

void Server::RouteStatic(const std::string& path, const std::string& folder,
                         const std::vector<std::string>& downloadFolders) {
  RouteStatic(path, folder, downloadFolders, {}, DownloadReaderOf(), {});
}

void Server::RouteStatic(const std::string& path, const std::string& folder,
                         const std::vector<std::string>& downloadFolders, const std::vector<std::string>& ownerFolders,
                         DownloadReaderOf readerOf, const std::vector<std::string>& openOwnerFolders) {
  std::error_code ec;
  auto st = std::filesystem::status(folder, ec);
  if (ec || !std::filesystem::is_directory(st)) {
    std::string why = ec ? ec.message() : (std::filesystem::exists(st) ? "not a directory" : "no such file or directory");
    Log()->Errorf("Unable to add static %s from %s : %s", path, folder, why);
    return;
  }
  std::string p = FixUrlPath(path, true, true);
  Log()->Infof("Add static %s from %s", p, folder);
  for (const std::string& d : downloadFolders) Log()->Infof("Downloads of %s from %s need a login", p, d);
  for (const std::string& d : ownerFolders) Log()->Infof("Downloads of %s from %s go to their owners", p, d);
  for (const std::string& d : openOwnerFolders) Log()->Infof("Generated downloads of %s from %s go to their owners", p, d);
  HttpHandler files = StaticFileHandler(p, folder, downloadFolders, ownerFolders, std::move(readerOf), openOwnerFolders);
  HttpHandler zipped = GzipHandler(files);
  // A range names bytes of the file itself, so partial answers are never compressed.
  router_.Handle(p, [files, zipped](HttpRequest& r, ResponseWriter& w) {
    if (r.Headers.Has("Range")) {
      files(r, w);
    } else {
      zipped(r, w);
    }
  });
}

const HttpHandler* Server::GetHandler(const std::string& pattern) const { return router_.GetHandler(pattern); }

std::string Server::GetAddress() const {
  auto removeAll = [](std::string s, const std::string& what) {
    for (size_t p; (p = s.find(what)) != std::string::npos;) s.erase(p, what.size());
    return s;
  };
  if (Address.find("https") != std::string::npos) return removeAll(Address, "https://");
  if (Address.find("http") != std::string::npos) return removeAll(Address, "http://");
  return Address;
}

void Server::Serve(HttpRequest& req, ResponseWriter& w) {
  if (req.Method != "CONNECT" && !req.Path.empty()) {
    std::string clean = IsCleanRequestPath(req.Path) ? std::string() : CleanRequestPath(req.Path);
    if (!clean.empty() && clean != req.Path) {
      std::string loc = PathEscape(clean);
      if (!req.RawQuery.empty()) loc += "?" + req.RawQuery;
      Redirect(w, loc, 301);
      return;
    }
  }
  const HttpHandler* h = router_.Match(req.Path);
  if (!h) {
    w.Headers().Set("Content-Type", "text/plain; charset=utf-8");
    w.WriteHeader(404);
    w.Write("404 page not found\n");
    return;
  }
  (*h)(req, w);
}

HttpHandler Server::Pipeline(FnContent fn, ResponseConfig cfg) {
  return [this, fn = std::move(fn), cfg = std::move(cfg)](HttpRequest& req, ResponseWriter& w) {
    RunPipeline(fn, cfg, req, w);
  };
}

void Server::RunPipeline(const FnContent& fn, const ResponseConfig& cfg, HttpRequest& req, ResponseWriter& w) {
  auto panic = [&](const std::string& what) {
    Log()->Errorf("Panic error detected: %v", what);
    // The details stay in the log; the client learns only that the request failed.
    if (!w.HeaderSent() || w.Discard()) {
      w.Headers().Set("Content-Type", "text/plain; charset=utf-8");
      w.WriteHeader(500);
      w.Write("500 Internal Server Error\n");
    }
  };
  try {
    if (!fn) {
      w.Write("");
      return;
    }
    // The route's settings are copied into the thread's spare settings, whose texts and include list
    // keep their room from the last request (a copy onto them allocates nothing when they fit), and
    // handed to the context; they come back once the answer is written.
    thread_local ResponseConfig spare;
    thread_local bool spareInUse = false;
    bool lend = !spareInUse;
    if (lend) {
      spare = cfg;
      spareInUse = true;
    }
    struct GiveBack {
      bool lend;
      ~GiveBack() {
        if (lend) spareInUse = false;
      }
    } giveBack{lend};
    WebContext k(lend ? std::move(spare) : cfg, this, &req, &w);
    if (k.Config.App && k.Config.OutputType == 0) k.Config.OutputType = k.Config.App->DefaultOutputType;
    if (preRequest_) preRequest_(k);
    const App* app = k.Config.App.get();
    // The application's gate answers first; a refused request never reaches the handler.
    std::optional<toolkit::Value> refused;
    if (app && app->RouteGate()) refused = app->RouteGate()(k);
    toolkit::Value result = refused ? std::move(*refused) : fn(k);
    if (app && app->RequireValidation() && !k.Config.IgnoreValidation) {
      auto refuse = [&] {
        w.Discard();
        w.Headers().Set("Content-Type", "text/plain; charset=utf-8");
        w.WriteHeader(500);
        w.Write("500 - Require session info is not complete");
      };
      if (!app->FnRedirectUrl()) return refuse();
      bool ok = app->FnValidate() ? app->FnValidate()(k) : false;
      if (!ok) {
        std::string target = app->FnRedirectUrl()(k);
        if (target.empty()) return refuse();
        k.Redirect(target, 307);
      }
    }
    if (postRequest_) postRequest_(k);
    // The log is reached through the server's own handle: a copy of the shared pointer per request
    // would move its count back and forth between the cores serving requests.
    if (!k.Config.NoLog && accessLog_) (log_ ? *log_ : *Log()).AddBackground(AccessLine(Address, req), "INFO");
    k.WriteCookie();
    k.Write(result);
    if (lend) {  // the texts and the list come back for their room; nothing else is held
      spare.AppName = std::move(k.Config.AppName);
      spare.ControllerName = std::move(k.Config.ControllerName);
      spare.MethodName = std::move(k.Config.MethodName);
      spare.ViewName = std::move(k.Config.ViewName);
      spare.LayoutTemplate = std::move(k.Config.LayoutTemplate);
      spare.ViewsPath = std::move(k.Config.ViewsPath);
      spare.IncludeFiles = std::move(k.Config.IncludeFiles);
    }
  } catch (const std::exception& e) {
    panic(e.what());
  } catch (...) {
    panic("unknown failure");
  }
}

}  // namespace wefta
