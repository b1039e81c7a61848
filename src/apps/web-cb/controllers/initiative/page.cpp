// The initiatives' page of the menu: the dashboard's initiative panel on a page of its own.
#include "apps/web-cb/controllers/base/page_frame.h"
#include "apps/web-cb/controllers/initiative/initiative_controller.h"

namespace webcb::controllers {

namespace {

const PageFrame kInitiativesPage{"Initiative",
                                 "Open Initiatives Page",
                                 {{"Initiative", "INITIATIVE"}, {"Scorecard", "SCORECARD"}},
                                 "_layout-v2.html",
                                 {"dashboard/initiativeTab.html"}};

}  // namespace

toolkit::Value InitiativeController::Default(wefta::WebContext& k) { return RenderPage(*Base, k, kInitiativesPage); }

}  // namespace webcb::controllers
