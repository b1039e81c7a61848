// MasterCountryController: /rud-ev/mastercountry/getdata, the countries of the region master "Region":
// one map per distinct "Country" {"_id": the name, "code": the first "CountryCode" of the country in the
// store's order}, ascending by name (rows without a country form one group whose "_id" is null, first).
// The route runs LoadBase (no request line) and reads over a connection of its own.
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include "apps/rud-ev/controllers/base/app_controller.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace rudev::controllers {

class MasterCountryController : public AppController {
 public:
  using AppController::AppController;

  toolkit::Value GetData(wefta::WebContext& k);

  WEFTA_CONTROLLER(MasterCountryController, AppController, (GetData))
};

}  // namespace rudev::controllers
