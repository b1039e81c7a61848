// AppController is what every controller of duv-ev is: a controller whose only field is the one shared
// BaseController (appshared::AppControllerOf). A controller type derives from it and lists its own
// handlers with WEFTA_CONTROLLER (base AppController); until a type has handlers of its own it declares
// itself with DUVEV_CONTROLLER_WITHOUT_OWN_HANDLERS and serves only what AppController itself serves.
//
// AppController's own routes, answered under every controller that derives from it, are the keyword
// search of a hosted application's initiatives and tasks: AutoComplete (suggestions while typing) and
// GetResult (the result lists of a submitted keyword). Both take a JSON body with the page key `Key` and
// answer a ResultInfo.
//
// Threads: one controller object serves every request of its routes at once; it holds nothing but the
// pointer, which never changes after construction.
#pragma once

#include "apps/duv-ev/controllers/base/base_controller.h"
#include "apps/shared/app_controller.h"
#include "toolkit/value.h"

namespace duvev::controllers {

class AppController : public appshared::AppControllerOf<BaseController> {
 public:
  using AppControllerOf::AppControllerOf;

  // Suggestions for the typed `Keyword`: the texts (investment id, project name, the people named,
  // milestone owners) of the listed `Initiatives` of the `InitiativeType` and the task names and owners
  // that contain it, each once, in descending byte order, at most 50.
  toolkit::Value AutoComplete(wefta::WebContext& k);
  // The result lists of the `Keyword`: per kind of text the initiatives (narrowed by the user's rights on
  // "INITIATIVE", region and country) and tasks that contain it, and the ids of the initiatives found.
  toolkit::Value GetResult(wefta::WebContext& k);

  WEFTA_CONTROLLER(AppController, ::wefta::Controller, (AutoComplete)(GetResult))
};

}  // namespace duvev::controllers

// The controller's type name and AppController's handler table as its own.
#define DUVEV_CONTROLLER_WITHOUT_OWN_HANDLERS(Type) \
  PXQ_CONTROLLER_INHERITING_HANDLERS(Type, ::duvev::controllers::AppController)

// The controller's type name and its base's handler table as its own, for a layer of a controller whose
// routes are split over several classes, or a controller that adds no routes to its base.
#define DUVEV_CONTROLLER_INHERITING_HANDLERS(Type, Base) PXQ_CONTROLLER_INHERITING_HANDLERS(Type, Base)
