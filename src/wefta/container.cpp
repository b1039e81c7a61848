/*
 * Turns a table of applications into routes on one server and then runs that server. Preparation
 * registers each application's controllers and static folders under its lower-cased name, then the
 * global routes; only after that does the start function enter Listen. The root route picks
 * between two optional callbacks by the URL's prefix. The stop route consults an access check held
 * in a global behind a mutex, so the check can be set or replaced independently of the routes.
 */
#include "wefta/container.h"

#include <mutex>

#include "toolkit/convert.h"
#include "toolkit/format.h"
#include "wefta/template.h"
#include "wefta/web_context.h"

namespace wefta {

namespace {

// Guards gStopCheck, which a request may copy while another thread replaces it.
std::mutex gStopMu;
StopAccessCheck gStopCheck;

// Returns a copy, so the lock is released before the check runs; a slow check does not block other
// requests, and one that calls SetStopAccessCheck does not deadlock.
StopAccessCheck CurrentStopCheck() {
  std::lock_guard lock(gStopMu);
  return gStopCheck;
}

// True when the request was sent by another site's page: its Sec-Fetch-Site says so, or its Origin is not
// this server's own. A request without either (a script's, a typed address) is not.
bool CrossSite(const HttpRequest& r) {
  std::string site = ToLower(r.Headers.Get("Sec-Fetch-Site"));
  // "same-site" also counts as foreign, so a page on a sibling subdomain is refused. A
  // "same-origin" or "none" request still has its Origin compared below.
  if (!site.empty() && site != "same-origin" && site != "none") return true;
  std::string origin = ToLower(r.Headers.Get("Origin"));
  if (origin.empty()) return false;
  std::string own = std::string(r.TLS ? "https://" : "http://") + ToLower(r.Headers.Get("Host"));
  return origin != own;
}

// True for a client address ("ip:port") of the loopback range.
bool FromLoopback(const std::string& remote) {
  return remote.rfind("127.", 0) == 0 || remote.rfind("[::1]:", 0) == 0;
}

// A plain-text answer of its own, written directly.
toolkit::Value PlainAnswer(WebContext& k, int status, const char* text) {
  k.Config.OutputType = OutputNone;
  if (k.Writer) {
    k.Writer->Headers().Set("Content-Type", "text/plain; charset=utf-8");
    k.Writer->WriteHeader(status);
    k.Writer->Write(text);
  }
  return toolkit::Value();
}

toolkit::Value Forbidden(WebContext& k) { return PlainAnswer(k, 403, "403 Forbidden\n"); }
toolkit::Value NotFound(WebContext& k) { return PlainAnswer(k, 404, "404 Page not found\n"); }

// The returned function captures both callbacks by value because it outlives this call.
FnContent IndexContainer(FnContent indexCallback, FnContent pageCallback) {
  return [indexCallback, pageCallback](WebContext& k) -> toolkit::Value {
    std::string url = k.Request ? k.Request->URL : std::string();
    if (ToLower(url).rfind("/page/", 0) == 0) {
      std::string id;
      // Each "/page/" shrinks to "/": "/page/a/b?x=1" becomes "/a/b?x=1", and the cut at "?" below
      // leaves "/a/b". The callback receives this through the PAGE_ID request header.
      for (size_t i = 0; i < url.size();) {
        if (url.compare(i, 6, "/page/") == 0) {
          id.push_back('/');
          i += 6;
        } else {
          id.push_back(url[i++]);
        }
      }
      id = id.substr(0, id.find('?'));
      k.Request->Headers.Set("PAGE_ID", id);
      if (pageCallback) return pageCallback(k);
      return NotFound(k);
    }
    if (indexCallback) return indexCallback(k);
    return NotFound(k);
  };
}

}  // namespace

void SetStopAccessCheck(StopAccessCheck check) {
  std::lock_guard lock(gStopMu);
  gStopCheck = std::move(check);
}

void RegisterOtherRoutes(Server& server, const RouteFunctions& otherRoutes, const ResponseConfig* cfg) {
  for (const auto& [key, fn] : otherRoutes) {
    std::string lower = ToLower(key);
    if (lower == "prerequest") {
      server.PreRequest(fn);
      continue;
    }
    if (lower == "postrequest") {
      server.PostRequest(fn);
      continue;
    }
    std::string path = key;
    // A key without a leading slash gets one, so "foo" is served at "/foo".
    if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
    // These two keys are the root route's callbacks, which PrepareContainer picks out itself;
    // registering them here would bind them a second time, past the choice made in IndexContainer.
    if (path == "/" || ToLower(path) == "/page") continue;
    if (cfg) {
      server.RouteWithConfig(path, fn, *cfg);
    } else {
      server.Route(path, fn);
    }
  }
}

void PrepareContainer(const AppContainerConfig& config, Server& server, const RouteFunctions& otherRoutes,
                      const AppTable& apps) {
  server.Address = config.Address;
  for (const auto& [name, app] : apps) {
    if (!app) continue;
    std::string prefix = ToLower(app->Name);
    ResponseConfig c;
    c.AppName = app->Name;
    c.App = app;
    c.LayoutTemplate = app->LayoutTemplate;
    c.ViewsPath = app->ViewsPath;
    // The views folder is scanned once per application here, and the result travels with the
    // settings of all its controllers.
    if (!app->ViewsPath.empty()) c.IncludeFiles = ScanIncludeFiles(app->ViewsPath);
    server.Log()->Info("Scan application " + prefix + " for controller registration");
    for (const auto& [cname, controller] : app->Controllers()) server.RegisterWithConfig(controller, prefix, c);
    for (const auto& [sname, folder] : app->Statics()) {
      auto downloads = app->ProtectedStatics().find(sname);
      auto owned = app->OwnedStatics().find(sname);
      auto openOwned = app->OpenOwnedStatics().find(sname);
      // Application "Main" with static name "static" is served under "main/static". A name without
      // marks passes empty lists, and without a reader an empty function.
      server.RouteStatic(prefix + "/" + sname, folder,
                         downloads == app->ProtectedStatics().end() ? std::vector<std::string>() : downloads->second,
                         owned == app->OwnedStatics().end() ? std::vector<std::string>() : owned->second,
                         app->StaticReader(sname),
                         openOwned == app->OpenOwnedStatics().end() ? std::vector<std::string>() : openOwned->second);
    }
  }

  // A callback whose key is absent stays empty, and the root route then answers 404 in its place.
  FnContent indexCallback, pageCallback;
  if (auto it = otherRoutes.find("/"); it != otherRoutes.end()) indexCallback = it->second;
  if (auto it = otherRoutes.find("page"); it != otherRoutes.end()) pageCallback = it->second;
  FnContent root = IndexContainer(indexCallback, pageCallback);

  server.Route("/status", [](WebContext& k) -> toolkit::Value {
    k.Config.OutputType = OutputHTML;
    static const toolkit::Value banner(kStatusBanner);  // shared, not made again per request
    return banner;
  });
  // The flag is copied into the handler, which may run after the caller's config is gone.
  server.Route("/stop", [loopbackStops = config.StopFromLoopback](WebContext& k) -> toolkit::Value {
    // This must come before the loopback test: a browser on the server's own machine connects from
    // loopback, so a foreign page open in it would otherwise be able to stop the server.
    if (!k.Request || CrossSite(*k.Request)) return Forbidden(k);
    bool allowed = loopbackStops && FromLoopback(k.Request->RemoteAddr);
    if (!allowed) {
      bool login = !toolkit::ToString(k.Session("sessionid", toolkit::Value(""))).empty();
      StopAccessCheck check = CurrentStopCheck();
      // Evaluated left to right, so the check is called only for a request with a login and only
      // when one is set.
      allowed = login && check && check(k);
    }
    if (!allowed) return Forbidden(k);
    k.Config.OutputType = OutputHTML;
    if (k.Server) k.Server->Stop();
    return toolkit::Value("Wefta Server (" + (k.Server ? k.Server->Address : std::string()) + ") will be stopped. Bye\n");
  });
  server.Route("/", root);
  RegisterOtherRoutes(server, otherRoutes);
}

toolkit::Error StartContainerWithServerAndFn(const AppContainerConfig& config, Server& server,
                                             const RouteFunctions& otherRoutes) {
  // Routes are built from the table as it stands now, so applications must be registered before
  // this call.
  PrepareContainer(config, server, otherRoutes, Apps());
  return server.Listen();
}

}  // namespace wefta
