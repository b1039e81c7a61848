// web-cb's pages through the business applications' shared page frame (apps/shared/page_frame.h):
// RenderPage runs the frame with web-cb's session gate (LoadBase), audit row (Action), rights read
// (GetAccess), the application's own layout ("_layout.html", kept unless the frame names another) and the
// standard include files (appshared::StandardPageIncludes). A failed rights read puts nothing under its
// key.
//
//   Value DashboardController::Default(wefta::WebContext& k) {
//     return RenderPage(*Base, k, kDashboardPage, [&](M& data) { data.Set("UserCountry", ...); });
//   }
#pragma once

#include <string>
#include <vector>

#include "apps/shared/page_frame.h"
#include "apps/web-cb/controllers/base/base_controller.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace webcb::controllers {

using appshared::PageAccess;
using appshared::PageFrame;
using appshared::PageKeys;

// web-cb's site of the shared page frame.
appshared::PageSite WebcbPageSite(const BaseController& base);

toolkit::Value RenderPage(const BaseController& base, wefta::WebContext& k, const PageFrame& frame,
                          const PageKeys& keys = {});

}  // namespace webcb::controllers
