// The rollout map's pages: the map, its details, Gantt and slippage pages.
#include <string>
#include <vector>

#include "apps/rud-ev/controllers/base/page_frame.h"
#include "apps/rud-ev/controllers/countrycapabilityrollout/country_capability_rollout_controller.h"
#include "apps/rud-ev/controllers/map/map_controller.h"
#include "toolkit/m.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace {

using toolkit::M;
using toolkit::Value;

// Puts "notification.html" ahead of the capability-rollout parts. The range insert takes its two
// ends from separate calls, so it relies on CapabilityRolloutParts() handing back the same list
// both times.
std::vector<std::string> WithNotification() {
  std::vector<std::string> out{"notification.html"};
  out.insert(out.end(), CapabilityRolloutParts().begin(), CapabilityRolloutParts().end());
  return out;
}

const PageAccess kMapGrants{"Map", "RBMAP"};

}  // namespace

Value MapController::Default(wefta::WebContext& k) {
  // Built once, on the first request, and then shared by all threads, so it may hold only what is
  // the same for every user; per-request values go into the page data instead.
  static const PageFrame frame{.Module = "Map View",
                               .Text = "Open Map View Page",
                               .Access = {kMapGrants},
                               .Includes = WithNotification(),
                               .Missing = appshared::MissingRights::Nil};
  return RenderGuardedPage(*Base, k, frame, {.Country = "UserCountry"},
                           [](M& data) { data.Set("PageTitle", "Rollout Map"); });
}

Value MapController::Details1(wefta::WebContext& k) {
  static const PageFrame frame{.Includes = CapabilityRolloutParts()};
  return RenderPage(*Base, k, frame, [](M& data) {
    M previlege;
    // StructToM returns an error that tests false on success. The fields of the empty rights are
    // then laid flat beside the page's other keys; if the conversion fails, they are left out and
    // the page still renders.
    if (!toolkit::StructToM(Value(BaseController::BuildPrevilege({})), &previlege))
      for (const auto& entry : previlege.Entries()) data.Set(entry.key, entry.value);
    data.Set("PageTitle", "Rollout Details");
  });
}

Value MapController::Gantt(wefta::WebContext& k) {
  static const PageFrame frame{.Access = {kMapGrants}, .Includes = CapabilityRolloutParts(), .Missing = appshared::MissingRights::Nil};
  return RenderPage(*Base, k, frame, [&](M& data) {
    // Read from the session on each request, because the static frame above outlives the request
    // and serves other users too.
    data.Set("UserCountry", Base->GetSessionText(k, "country"));
    data.Set("UserRegion", Base->GetSessionText(k, "region"));
    data.Set("PageTitle", "Rollout Gantt");
  });
}

Value MapController::Slippage(wefta::WebContext& k) {
  static const PageFrame frame{.Access = {kMapGrants}, .Includes = CapabilityRolloutParts(), .Missing = appshared::MissingRights::Nil};
  return RenderPage(*Base, k, frame, [&](M& data) {
    data.Set("UserCountry", Base->GetSessionText(k, "country"));
    data.Set("PageTitle", "Rollout Slippage");
  });
}

}  // namespace rudev::controllers
