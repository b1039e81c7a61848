// rud-ev's pages through the business applications' shared page frame (apps/shared/page_frame.h):
// RenderPage runs the frame with rud-ev's page gate (LoadPage: without an active session the redirect
// to the sign-in page is the whole answer), its rights read (GetAccess over the session's rud-ev roles),
// the application's layout "_layout.html" (kept unless the frame names another) and no standard include
// files: each page names the parts it includes ("notification.html", "metric-upload.html", ...). A
// failed rights read puts nothing under its key. A frame with a module records the view through
// PageAction (the write-behind queue of page views).
//
//   Value MapController::Default(wefta::WebContext& k) {
//     return RenderPage(*Base, k, kMapPage, [&](M& data) { data.Set("PageTitle", "Rollout Map"); });
//   }
//
// The view data's "PageTitle" is the page's own title in the layout's head.
#pragma once

#include "apps/rud-ev/controllers/base/base_controller.h"
#include "apps/shared/page_frame.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace rudev::controllers {

using appshared::PageAccess;
using appshared::PageFrame;
using appshared::PageKeys;

// rud-ev's site of the shared page frame.
appshared::PageSite RudevPageSite(const BaseController& base);

toolkit::Value RenderPage(const BaseController& base, wefta::WebContext& k, const PageFrame& frame,
                          const PageKeys& keys = {});

}  // namespace rudev::controllers
