// MasterRegion: /web-cb/masterregion/getdata, every record of "Region" ordered by "Country" (deleted
// records included), answered as stored documents under their stored keys ("_id", "isdeleted").
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include "apps/web-cb/controllers/base/app_controller.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace webcb::controllers {

class MasterRegion : public AppController {
 public:
  using AppController::AppController;

  toolkit::Value GetData(wefta::WebContext& k);

  WEFTA_CONTROLLER(MasterRegion, AppController, (GetData))
};

}  // namespace webcb::controllers
