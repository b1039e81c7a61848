// AppController is what every controller of web-cb is: a controller whose only field is the one shared
// BaseController (appshared::AppControllerOf). A controller type derives from it and lists its own
// handlers with WEFTA_CONTROLLER (base AppController); until a type has handlers of its own it declares
// itself with WEBCB_CONTROLLER_WITHOUT_OWN_HANDLERS and serves only what AppController serves (the routes
// every controller answers: the keyword search). A controller whose routes come in layers (classes
// deriving from AppController, each listing its handlers with WEFTA_CONTROLLER) derives from its last
// layer and declares itself with WEBCB_CONTROLLER_INHERITING_HANDLERS.
//
// Threads: one controller object serves every request of its routes at once; it holds nothing but the
// pointer, which never changes after construction.
#pragma once

#include "apps/shared/app_controller.h"
#include "apps/web-cb/controllers/base/base_controller.h"
#include "toolkit/value.h"

namespace webcb::controllers {

class AppController : public appshared::AppControllerOf<BaseController> {
 public:
  using AppControllerOf::AppControllerOf;

  // The keyword search every controller answers (controllers/search/search_routes.cpp):
  //   AutoComplete  {Keyword, InitiativeType, Initiatives} -> ResultInfo, Data the suggestions (at most 50)
  //   GetResult     {Keyword, KeywordEscaped, InitiativeType, Initiatives} -> ResultInfo, Data the eleven
  //                 result lists and "Keyword"
  toolkit::Value AutoComplete(wefta::WebContext& k);
  toolkit::Value GetResult(wefta::WebContext& k);

  WEFTA_CONTROLLER(AppController, ::wefta::Controller, (AutoComplete)(GetResult))
};

}  // namespace webcb::controllers

// The controller's type name and AppController's handler table as its own.
#define WEBCB_CONTROLLER_WITHOUT_OWN_HANDLERS(Type) \
  PXQ_CONTROLLER_INHERITING_HANDLERS(Type, ::webcb::controllers::AppController)

// A controller made of route layers: the type name is its own, the handler table the last layer's
// (which holds every layer's handlers).
#define WEBCB_CONTROLLER_INHERITING_HANDLERS(Type, Layer) PXQ_CONTROLLER_INHERITING_HANDLERS(Type, Layer)
