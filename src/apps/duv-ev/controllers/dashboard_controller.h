// DashboardController: the routes under /duv-ev/dashboard/ (dashboard landing, initiative panel, Gantt export and comments).
//
// Default is where a person enters a hosted application from the portal's list ("app" names it): the
// application becomes the session's current one ("app_id"), the person's profile for the application's
// role is copied into the session (SetNewSession), the opening is audited, and the browser is sent on to
// the role's landing page (metric owners of two applications to their metric upload). Without an
// application an administrator sees the dashboard's default view, anybody else is sent to the first
// entry of their duv-ev menu.
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include <string>

#include "apps/duv-ev/controllers/app_controller.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace duvev::controllers {

class DashboardController : public AppController {
 public:
  using AppController::AppController;

  // The landing route (template output): a 307 to the landing page, or the default view with no data.
  toolkit::Value Default(wefta::WebContext& k);
  // Copies "fullname", "firstname", "lastname", "region", "countrycode", "country", "segment" and
  // "productassignment" from the person's "acl_users" record of the role that matches last in the stored
  // order of the application's "acl_groups"; any failure leaves the session as it was. No route.
  void SetNewSession(wefta::WebContext& k, const std::string& appID);

  WEFTA_CONTROLLER(DashboardController, AppController, (Default))
};

}  // namespace duvev::controllers
