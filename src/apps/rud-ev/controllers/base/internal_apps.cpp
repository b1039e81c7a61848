// The internal applications of the login on rud-ev's pages.
#include "apps/rud-ev/controllers/base/base_controller.h"
#include "apps/shared/internal_apps.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

void BaseController::SetInternalApps(wefta::WebContext& k, toolkit::M& view) const {
  // Both session values are read and checked before SetInternalAppKeys is entered, so a throw from
  // the strict type check leaves the view without either key, and the caller's guard ends the
  // page.
  appshared::SetInternalAppKeys(view, appshared::BuildInternalApps(k.Session("apply_internalapp"),
                                                                   k.Session("internalapp_list"),
                                                                   appshared::InternalAppTypes::Strict));
}

}  // namespace rudev::controllers
