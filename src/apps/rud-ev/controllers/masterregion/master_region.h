// MasterRegion: /rud-ev/masterregion/getdata, every document of the region master "Region" as stored,
// ascending by "Country" (the type's name has no "Controller" suffix, so its whole name is the segment).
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

class MasterRegion : public AppController {
 public:
  using AppController::AppController;

  toolkit::Value GetData(wefta::WebContext& k);

  WEFTA_CONTROLLER(MasterRegion, AppController, (GetData))
};

}  // namespace rudev::controllers
