#include "apps/web-cb/controllers/base/page_frame.h"

namespace webcb::controllers {

appshared::PageSite WebcbPageSite(const BaseController& base) {
  return appshared::PageSiteOf(base, "", appshared::StandardPageIncludes());
}

toolkit::Value RenderPage(const BaseController& base, wefta::WebContext& k, const PageFrame& frame,
                          const PageKeys& keys) {
  // The site depends on nothing but the base's address: each thread keeps the one of the base it
  // served last rather than building it (and copying its include list) for every page.
  thread_local const BaseController* siteOf = nullptr;
  thread_local appshared::PageSite site;
  if (siteOf != &base) {
    site = WebcbPageSite(base);
    siteOf = &base;
  }
  return appshared::RenderPage(site, k, frame, keys);
}

}  // namespace webcb::controllers
