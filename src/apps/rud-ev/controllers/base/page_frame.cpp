#include "apps/rud-ev/controllers/base/page_frame.h"

#include <optional>
#include <stdexcept>
#include <string>

#include "toolkit/m.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

appshared::PageSite RudevPageSite(const BaseController& base) {
  appshared::PageSite site;
  site.Gate = [&base](wefta::WebContext& k) -> std::optional<toolkit::Value> {
    auto guard = base.LoadPage(k);
    if (!guard) return guard.Answer;
    return std::nullopt;
  };
  // The page view's audit row goes through the write-behind queue (PageAction): no page waits for it.
  site.Audit = [&base](wefta::WebContext& k, const std::string& module, const std::string& text,
                       const std::string& /*unchanged*/) { base.PageAction(k, module, text); };
  // The rights maps are shared with other requests: the frame and the view only read them. A page's maps
  // are read together (the session's roles and the page address once).
  site.Rights = [&base](wefta::WebContext& k, const std::string& accessID) { return base.PageRights(k, accessID); };
  site.PageRights = [&base](wefta::WebContext& k, const std::vector<appshared::PageAccess>& access) {
    return base.PageRightsOf(k, access);
  };
  return site;
}

toolkit::Value RenderPage(const BaseController& base, wefta::WebContext& k, const PageFrame& frame,
                          const PageKeys& keys) {
  // Every page's top bar marks notifications read at the configured service address.
  return appshared::RenderPage(RudevPageSite(base), k, frame, [&base, &keys](toolkit::M& data) {
    data.Set("NotificationBaseUrl", base.DBConfig.IsNil() ? std::string() : base.DBConfig.GetString("notificationBaseUrl"));
    if (keys) keys(data);
  });
}

std::string StrictSessionText(wefta::WebContext& k, const std::string& key) {
  const toolkit::Value v = k.Session(key);
  if (v.IsAbsent() || v.IsNil()) return "";
  if (!v.IsString()) throw std::runtime_error("the session's \"" + key + "\" is no text");
  return v.Str();
}

toolkit::Value RenderGuardedPage(const BaseController& base, wefta::WebContext& k, const PageFrame& frame,
                                 const GuardedPageKeys& place, const PageKeys& keys) {
  return base.AvoidPanic([&]() -> toolkit::Value {
    toolkit::Value page = RenderPage(base, k, frame, [&](toolkit::M& data) {
      data.Set(place.Country, StrictSessionText(k, "country"));
      if (!place.Region.empty()) data.Set(place.Region, StrictSessionText(k, "region"));
      if (place.InternalApps) base.SetInternalApps(k, data);
      if (keys) keys(data);
    });
    // A failure the frame's guard caught (reported there) leaves the template output without data.
    if (page.IsNil() && k.Config.OutputType == wefta::OutputTemplate) {
      k.Config.OutputType = wefta::OutputHTML;
      return toolkit::Value(std::string());
    }
    return page;
  });
}

}  // namespace rudev::controllers
