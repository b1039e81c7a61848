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
// The view data's "PageTitle" is the page's own title in the layout's head; "NotificationBaseUrl", the
// configured notification service address, is the top bar's for marking notifications read.
#pragma once

#include "apps/rud-ev/controllers/base/base_controller.h"
#include <string>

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

// What a guarded page hands its view beyond the frame's access maps.
struct GuardedPageKeys {
  std::string Country = "Usercountry";  // the session's "country" under this key ("UserCountry" on the map)
  std::string Region = "UserRegion";    // the session's "region"; empty: not handed
  bool InternalApps = true;             // "InternalApp" and "InternalAppList" (SetInternalApps)
};

// The steps of the snapshot, rollout and map pages: behind the failure guard, RenderPage with the frame
// (the gate stops a request without an active session before anything is written or read), then the
// session's country and region ("" when missing) and the login's internal applications, then the
// caller's keys. A session value of another kind than the login writes ends in the guard's lines and an
// empty page, not in the page's frame without its data.
//
//   const PageFrame kSnapshotPage{.Module = "Country Snapshot", .Text = "Open Country Snapshot Page",
//                                 .Access = {{"RBCOUNTRYSNAPSHOT", "RBCOUNTRYSNAPSHOT"}}, .Includes = {...}};
//   return RenderGuardedPage(*Base, k, kSnapshotPage, {}, [](M& data) { data.Set("PageTitle", "Country Snapshot"); });
toolkit::Value RenderGuardedPage(const BaseController& base, wefta::WebContext& k, const PageFrame& frame,
                                 const GuardedPageKeys& place = {}, const PageKeys& keys = {});

// The session's text under the key: "" when missing; a value of another kind throws (for the guard).
std::string StrictSessionText(wefta::WebContext& k, const std::string& key);

}  // namespace rudev::controllers
