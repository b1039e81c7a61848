// duv-ev's pages through the business applications' shared page frame (apps/shared/page_frame.h):
// RenderPage runs the frame with duv-ev's session gate (LoadBase), audit row (Action), rights read
// (GetAccess for the request's page key), the layout "_layout-v2.html" unless the frame names another,
// and the standard include files (appshared::StandardPageIncludes). duv-ev's frames say "-" for the
// unchanged audit texts and hand a failed rights read to the view as the absent value
// (appshared::MissingRights::Nil) unless they say otherwise.
//
//   const PageFrame kCountryAnalysisPage{"Country Analysis", "Open Country Analysis Page",
//                                        {{"CountryAnalysis", "COUNTRYANALYSIS"}}, "", {}, "-",
//                                        appshared::MissingRights::Nil};
//   Value CountryAnalysisController::Default(wefta::WebContext& k) {
//     return RenderPage(*Base, k, kCountryAnalysisPage);
//   }
#pragma once

#include "apps/duv-ev/controllers/base/base_controller.h"
#include "apps/shared/page_frame.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace duvev::controllers {

using appshared::MissingRights;
using appshared::PageAccess;
using appshared::PageFrame;
using appshared::PageKeys;

// duv-ev's site of the shared page frame.
appshared::PageSite DuvevPageSite(BaseController& base);

toolkit::Value RenderPage(BaseController& base, wefta::WebContext& k, const PageFrame& frame,
                          const PageKeys& keys = {});

}  // namespace duvev::controllers
