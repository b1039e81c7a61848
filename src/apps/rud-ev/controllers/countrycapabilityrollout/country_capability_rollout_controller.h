// CountryCapabilityRolloutController: /rud-ev/countrycapabilityrollout/default, the country capability
// rollout page (countrycapabilityrollout/default.html): behind the page gate (without an active session
// the redirect is the whole answer) it hands its view the session's "country" as "UserCountry" with the
// dashboard's parts as include files. No audit row, no grants.
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include <string>
#include <vector>

#include "apps/rud-ev/controllers/base/app_controller.h"
#include "toolkit/value.h"

namespace rudev::controllers {

// The seventeen include files of the page, "overview/staticpage.html" first and "clarity-upload.html"
// last; the rollout map's pages and the country analysis page carry the same.
const std::vector<std::string>& CapabilityRolloutParts();

class CountryCapabilityRolloutController : public AppController {
 public:
  using AppController::AppController;

  toolkit::Value Default(wefta::WebContext& k);

  WEFTA_CONTROLLER(CountryCapabilityRolloutController, AppController, (Default))
};

}  // namespace rudev::controllers
