#include "apps/web-cb/controllers/base/page_frame.h"

namespace webcb::controllers {

appshared::PageSite WebcbPageSite(const BaseController& base) {
  return appshared::PageSiteOf(base, "", appshared::StandardPageIncludes());
}

toolkit::Value RenderPage(const BaseController& base, wefta::WebContext& k, const PageFrame& frame,
                          const PageKeys& keys) {
  return appshared::RenderPage(WebcbPageSite(base), k, frame, keys);
}

}  // namespace webcb::controllers
