/*
 * Builds duv-ev's settings for the shared page frame and runs each page through them, so both
 * functions hold no state of their own.
 */
#include "apps/duv-ev/controllers/base/page_frame.h"

namespace duvev::controllers {

appshared::PageSite DuvevPageSite(BaseController& base) {
  return appshared::PageSiteOf(base, "_layout-v2.html", appshared::StandardPageIncludes());
}

toolkit::Value RenderPage(BaseController& base, wefta::WebContext& k, const PageFrame& frame,
                          const PageKeys& keys) {
  return appshared::RenderPage(DuvevPageSite(base), k, frame, keys);
}

}  // namespace duvev::controllers
