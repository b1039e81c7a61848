// MasterCountryController: /web-cb/mastercountry/getdata, the distinct stored values of "Country" in
// "Region" (deleted records included) as [{"_id": country}], ascending, a record without a country
// giving the null that sorts first.
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include "apps/web-cb/controllers/base/app_controller.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace webcb::controllers {

class MasterCountryController : public AppController {
 public:
  using AppController::AppController;

  toolkit::Value GetData(wefta::WebContext& k);

  WEFTA_CONTROLLER(MasterCountryController, AppController, (GetData))
};

}  // namespace webcb::controllers
