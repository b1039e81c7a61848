// The top menu of rud-ev with its hand-over links.
#include <vector>

#include "acl/v1/acl.h"
#include "apps/rud-ev/controllers/acluser/acl_user_controller.h"
#include "apps/shared/hand_over.h"
#include "apps/shared/session_values.h"
#include "toolkit/convert.h"
#include "toolkit/sealing.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace {

using toolkit::M;
using toolkit::Value;

// The closing name of rud-ev's hand-over text.
constexpr const char* kHandOverName = "Retail Banking";

// Host and LandingURL of each application of the session's "internalapp_list"; an entry that is no
// record, or a field that is no text, counts as missing.
std::vector<appshared::HandOverTarget> InternalApplications(wefta::WebContext& k) {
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

std::string TextOf(const M& row, const char* key) {
  const Value* v = row.Find(key);
  return v ? toolkit::ToString(*v) : std::string();
}

}  // namespace

Value AclUserController::GetListTopMenu(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto [items, err] = acl::v1::GetListMenuBySessionId(Value(Base->GetSessionText(k, "sessionid")), Base->APP_NAME);
    if (err) return Value(err.Text());

    std::vector<M> menu;
    if (appshared::SessionFlag(k, "multipleapplication"))
      menu.push_back(M{{"_id", "BACKTOHOME"},
                       {"title", "Back To Home"},
                       {"url", "/"},
                       {"index", int64_t{0}},
                       {"icon", "fa fa-arrow-left"}});
    const bool handOver = appshared::SessionFlag(k, "apply_internalapp");
    for (M& item : items) {
      item.Set("icon", Base->GetMenuIcon(TextOf(item, "title")));
      if (!handOver && TextOf(item, "_id").find(appshared::kHandOverMark) != std::string::npos) continue;
      menu.push_back(item);
    }

    if (handOver) {
      // One sealing serves every link of the menu. A key that cannot seal leaves the links without their
      // sealed part; the log line names the failure, never the key or the text.
      std::string text = appshared::HandOverText(Base->GetCurrentUser(k), menu, "", kHandOverName);
      auto [sealed, serr] = toolkit::EncryptAES(text, Base->GetSessionText(k, "access_key"));
      if (serr) Base->WriteLog(Value("The hand-over link of the top menu has no key: " + serr.Text()));
      appshared::SetHandOverLinks(menu, InternalApplications(k), serr ? std::string() : sealed);
    }

    toolkit::List out;
    for (const M& item : menu) out.push_back(Value(item));
    return Value(out);
  });
}

}  // namespace rudev::controllers
