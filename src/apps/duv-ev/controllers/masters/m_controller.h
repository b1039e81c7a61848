// MController: the routes under /duv-ev/m/, the life-cycle master of a hosted application: its two
// pages, the listing of the application's stages ("MasterLifeCycle") and the removal of one stage.
// Stages are created and changed only through the application's definition.
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include <string>

#include "apps/duv-ev/controllers/base/app_controller.h"
#include "apps/shared/previlege.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace duvev::controllers {

// The view data of the life-cycle page (so named). The page shows no rights of its own: every flag is
// false and every text empty.
using appshared::Previlege;

class MController : public AppController {
 public:
  using AppController::AppController;

  // The master's page; no view data.
  toolkit::Value Default(wefta::WebContext& k);
  // The life-cycle page without include files; the view data is an empty Previlege.
  toolkit::Value LifeCycle(wefta::WebContext& k);
  // {Key}: the stages of the application, in the store's order.
  toolkit::Value GetLifeCycleData(wefta::WebContext& k);
  // {Id, Key}: removes the stage with that object id; "" when done or when no stage has it. Needs the
  // right Delete on "CONFIGURATION" and a page key that opens.
  toolkit::Value DeleteLiveCircle(wefta::WebContext& k);

  WEFTA_CONTROLLER(MController, AppController, (Default)(LifeCycle)(GetLifeCycleData)(DeleteLiveCircle))
};

}  // namespace duvev::controllers
