#include "apps/rud-ev/controllers/base/session_menu.h"

#include "acl/v1/acl.h"
#include "apps/rud-ev/controllers/base/base_controller.h"
#include "apps/shared/hand_over.h"
#include "apps/shared/session_values.h"
#include "toolkit/convert.h"
#include "toolkit/sealing.h"
#include "toolkit/value.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace {

using toolkit::M;
using toolkit::Value;

// The closing name of rud-ev's hand-over text.
constexpr const char* kHandOverName = "Retail Banking";

// Host and LandingURL of each application of the session's "internalapp_list"; an entry that is no
// record, or a field that is no text, counts as missing.
std::vector<appshared::HandOverTarget> SessionInternalApplications(wefta::WebContext& k) {
  std::vector<appshared::HandOverTarget> out;
  Value list = k.Session("internalapp_list");
  if (!list.IsList()) return out;
  for (const auto& item : list.Items()) {
    auto [app, err] = toolkit::ToM(item);
    if (err || app.IsNil()) continue;
    Value host = app.Get("Host"), landing = app.Get("LandingURL");
    out.push_back({host.IsString() ? host.Str() : "", landing.IsString() ? landing.Str() : ""});
  }
  return out;
}

std::string MenuEntryText(const M& row, const char* key) {
  const Value* v = row.Find(key);
  return v ? toolkit::ToString(*v) : std::string();
}

}  // namespace

std::pair<std::vector<M>, toolkit::Error> SessionMenu(const BaseController& base, wefta::WebContext& k) {
  auto [items, err] = acl::v1::GetListMenuBySessionId(Value(base.GetSessionText(k, "sessionid")), base.APP_NAME);
  if (err) return {{}, err};

  std::vector<M> menu;
  if (appshared::SessionFlag(k, "multipleapplication"))
    menu.push_back(M{{"_id", "BACKTOHOME"},
                     {"title", "Back To Home"},
                     {"url", "/"},
                     {"index", int64_t{0}},
                     {"icon", "fa fa-arrow-left"}});
  const bool handOver = appshared::SessionFlag(k, "apply_internalapp");
  for (M& item : items) {
    item.Set("icon", base.GetMenuIcon(MenuEntryText(item, "title")));
    if (!handOver && MenuEntryText(item, "_id").find(appshared::kHandOverMark) != std::string::npos) continue;
    menu.push_back(item);
  }

  if (handOver) {
    // One sealing serves every link of the menu. A key that cannot seal leaves the links without their
    // sealed part; the log line names the failure, never the key or the text.
    std::string text = appshared::HandOverText(base.GetCurrentUser(k), menu, "", kHandOverName);
    auto [sealed, serr] = toolkit::EncryptAES(text, base.GetSessionText(k, "access_key"));
    if (serr) base.WriteLog(Value("The hand-over link of the menu has no key: " + serr.Text()));
    appshared::SetHandOverLinks(menu, SessionInternalApplications(k), serr ? std::string() : sealed);
  }
  return {menu, {}};
}

}  // namespace rudev::controllers
