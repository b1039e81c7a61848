/*
 * Runs a second web server inside the test process and drives it over HTTP through typed helpers.
 * StartProbe registers the controller and keeps the running server in a process-wide pointer;
 * ProbeGet reads that server's port, so StartProbe must have succeeded before any helper is used.
 * The setters all funnel into one GET route that writes a value into the session named by the
 * browser's cookie. Later menu and find requests with the same cookie then show how the base
 * controller answers with those values in place.
 */
#include "menu_probe.h"

#include <memory>
#include <stdexcept>

#include "apps/duv-ev/controllers/base/app_controller.h"
#include "orm/data_context.h"
#include "toolkit/json.h"
#include "toolkit/log_engine.h"
#include "toolkit/record.h"
#include "wefta/http.h"
#include "wefta/http_client.h"
#include "wefta/output_type.h"
#include "wefta/server.h"
#include "wefta/web_context.h"

namespace duvev_menu_test {

// An internal application as the portal's login keeps it in the session.
struct InternalApplication {
  std::string ID;
  std::string Name;
  std::string Type;
  std::string Host;
  std::string LandingURL;
};
PXQ_RECORD(duvev_menu_test, InternalApplication, (ID)(Name)(Type)(Host)(LandingURL))

namespace {

using toolkit::Value;

class MenuProbeController : public duvev::controllers::AppController {
 public:
  using AppController::AppController;

  // With "broken=1" the menu of a copy of the base whose access-control context has no connection.
  Value Menu(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    if (k.Query("broken") == "1") {
      // The context is replaced on a copy because Base is shared with the fixture's server, whose
      // requests still need their connection.
      duvev::controllers::BaseController broken = *Base;
      broken.AclCtx = orm::New(nullptr);
      return Value(broken.GetApplicationMenu(k, k.Query("appid")));
    }
    return Value(Base->GetApplicationMenu(k, k.Query("appid")));
  }
  Value Find(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    std::vector<toolkit::M> menu;
    // With "empty=1" the menu is not built at all, so the lookup runs on an empty list even for an
    // id the real menu holds.
    if (k.Query("empty") != "1") menu = Base->GetApplicationMenu(k, k.Query("appid"));
    return Value(duvev::controllers::BaseController::FindMenuByID(k.Query("id"), menu));
  }
  Value Set(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    std::string t = k.Query("t"), key = k.Query("k"), v = k.Query("v");
    if (t == "flag") {
      k.SetSession(key, Value(v == "1"));
    } else if (t == "number") {
      // std::stoll throws on text that is no number; SetNumber passes std::to_string output, which
      // always parses.
      k.SetSession(key, Value(static_cast<int64_t>(std::stoll(v))));
    } else if (t == "apps") {
      std::vector<InternalApplication> apps;
      size_t start = 0;
      // v itself never changes, so the loop ends through the break. For "a>/x|b>/y" the first bar
      // is at 4, giving "a>/x" and start 5; no further bar is found, so the rest "b>/y" is the
      // last pair. An empty v skips the loop and stores an empty list.
      while (!v.empty()) {
        size_t bar = v.find('|', start);
        std::string pair = v.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        size_t gt = pair.find('>');
        InternalApplication a;
        a.ID = "app" + std::to_string(apps.size());
        a.Type = "internal";
        a.Host = pair.substr(0, gt);
        // Without a ">" the whole pair is the host, as substr(0, npos) takes everything, and the
        // landing part is empty.
        a.LandingURL = gt == std::string::npos ? "" : pair.substr(gt + 1);
        apps.push_back(a);
        if (bar == std::string::npos) break;
        start = bar + 1;
      }
      k.SetSession(key, Value(apps));
    } else if (t == "unset") {
      k.SetSession(key, Value());
    } else {
      // Any other type name, "text" included, stores the value as a string.
      k.SetSession(key, Value(v));
    }
    return Value(true);
  }

  WEFTA_CONTROLLER(MenuProbeController, AppController, (Find)(Menu)(Set))
};

std::unique_ptr<wefta::Server> gProbe;

}  // namespace

void StartProbe(const std::shared_ptr<duvev::controllers::BaseController>& base) {
  if (gProbe) return;
  auto server = std::make_unique<wefta::Server>();
  auto [log, lerr] = toolkit::NewLog(false, false, "", "", "");
  server->SetLog(log);
  server->Limits.threads = 2;
  // Port 0 lets the system choose a free port; ProbeGet asks the server which one it got.
  server->Address = "127.0.0.1:0";
  if (auto err = server->Register(std::make_shared<MenuProbeController>(base), "duv-ev"))
    throw std::runtime_error(err.Text());
  if (auto err = server->Start()) throw std::runtime_error(err.Text());
  // Assigned only after Register and Start have succeeded, so a throw leaves the pointer null and
  // a later call tries again.
  gProbe = std::move(server);
}

Answer ProbeGet(Browser& b, const std::string& target) {
  wefta_test::Client c(gProbe->Port());
  std::vector<std::string> headers;
  // Cookies of the response are not copied back to the browser, so the session has to come from an
  // earlier login.
  if (!b.cookie.empty()) headers.push_back(b.cookie);
  wefta_test::Response r = c.Do("GET", target, headers, "");
  Answer a;
  a.status = r.status;
  a.location = r.headers.Get("Location");
  a.body = r.body;
  if (!r.body.empty()) {
    auto [v, err] = toolkit::ParseJson(r.body);
    // A body that is not JSON leaves json at its default; the raw text stays in body for failure
    // messages.
    if (!err) a.json = v;
  }
  return a;
}

namespace {
void SetTyped(Browser& b, const std::string& type, const std::string& key, const std::string& value) {
  Answer a = ProbeGet(b, "/duv-ev/menuprobe/set?t=" + type + "&k=" + wefta::PathEscape(key) +
                             "&v=" + wefta::PathEscape(value));
  // Throwing here stops a test that would otherwise go on without the session value it relies on.
  if (a.status != 200) throw std::runtime_error("the probe did not set " + key);
}
}  // namespace

void SetFlag(Browser& b, const std::string& key, bool value) { SetTyped(b, "flag", key, value ? "1" : "0"); }
void SetText(Browser& b, const std::string& key, const std::string& value) { SetTyped(b, "text", key, value); }
void SetNumber(Browser& b, const std::string& key, int64_t value) {
  SetTyped(b, "number", key, std::to_string(value));
}
void SetApps(Browser& b, const std::string& key, const std::string& pairs) { SetTyped(b, "apps", key, pairs); }
void Unset(Browser& b, const std::string& key) { SetTyped(b, "unset", key, ""); }

}  // namespace duvev_menu_test
