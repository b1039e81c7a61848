// PageFrame: the one shape of web-cb's page handlers. A page is described by its audit entry, the access
// maps it hands to its view (answer key and access id, in the order they are read), its layout and its
// own include files; RenderPage then does what every page does:
//   1. the session gate of LoadBase (refused: its redirect and envelope, nothing else is done);
//   2. one audit row with the page's module and text (the other five texts empty); none for a page that
//      names no module;
//   3. each access map through GetAccess, in the order given; a failed read puts nothing under its key;
//   4. the response settings: the layout (none set keeps the application's "_layout.html"), the five
//      standard include files followed by the page's own, and template output;
//   5. the page's further keys, added by the caller's step, which may also change the response (a
//      redirect, say);
// and answers the map, which the framework renders as the view named after the controller and method.
//
//   Value DashboardController::Default(wefta::WebContext& k) {
//     return RenderPage(*Base, k, kDashboardPage, [&](M& data) { data.Set("UserCountry", ...); });
//   }
//
// The whole road runs behind the failure guard (appshared::AvoidPanic). A PageFrame is a plain value,
// usually a constant of the controller's file; RenderPage may run from any thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "apps/web-cb/controllers/base/base_controller.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace webcb::controllers {

// One access map of a page: the key the view reads and the access id it is read for.
struct PageAccess {
  std::string Key;
  std::string AccessID;
};

struct PageFrame {
  std::string Module;               // audit module, e.g. "Dashboard"
  std::string Text;                 // audit text, e.g. "Open Scorecard & Initiatives Page"
  std::vector<PageAccess> Access;   // read in this order
  std::string Layout;               // e.g. "_layout-v2.html"; empty: the application's layout
  std::vector<std::string> Includes;  // the page's own include files, after the standard ones
};

// "shared/sidebar.html", "shared/initiative_summary.html", "shared/initiative_chart.html",
// "shared/metric_upload.html", "dashboard/initiative.html".
const std::vector<std::string>& StandardIncludes();

// The standard include files followed by the page's own.
std::vector<std::string> PageIncludes(const PageFrame& frame);

// The page's further keys: called with the answer after the frame's steps 1 to 4.
using PageKeys = std::function<void(toolkit::M& data)>;

toolkit::Value RenderPage(const BaseController& base, wefta::WebContext& k, const PageFrame& frame,
                          const PageKeys& keys = {});

}  // namespace webcb::controllers
