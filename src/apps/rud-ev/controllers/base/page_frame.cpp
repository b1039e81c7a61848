#include "apps/rud-ev/controllers/base/page_frame.h"

#include <optional>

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
  site.Rights = [&base](wefta::WebContext& k, const std::string& accessID) { return base.GetAccess(k, accessID); };
  return site;
}

toolkit::Value RenderPage(const BaseController& base, wefta::WebContext& k, const PageFrame& frame,
                          const PageKeys& keys) {
  return appshared::RenderPage(RudevPageSite(base), k, frame, keys);
}

}  // namespace rudev::controllers
