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

// The page's seventeen include files in order, "overview/staticpage.html" and
// "countryanalysis/analysis.html" first; the country analysis page carries the same list.
const std::vector<std::string>& CapabilityRolloutIncludes();

class CountryCapabilityRolloutController : public AppController {
 public:
  using AppController::AppController;

  toolkit::Value Default(wefta::WebContext& k);

  WEFTA_CONTROLLER(CountryCapabilityRolloutController, AppController, (Default))
};

}  // namespace rudev::controllers
