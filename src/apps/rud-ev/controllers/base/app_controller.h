// AppController is what every controller of rud-ev is: a controller whose only field is the one shared
// BaseController (appshared::AppControllerOf). A controller type derives from it and lists its own
// handlers with WEFTA_CONTROLLER (base AppController); until a type has handlers of its own it declares
// itself with RUDEV_CONTROLLER_WITHOUT_OWN_HANDLERS and serves no route. The base adds no routes: none
// of its operations has a handler's form.
//
// Threads: one controller object serves every request of its routes at once; it holds nothing but the
// pointer, which never changes after construction.
#pragma once

#include "apps/rud-ev/controllers/base/base_controller.h"
#include "apps/shared/app_controller.h"
#include "wefta/controller.h"

namespace rudev::controllers {

class AppController : public appshared::AppControllerOf<BaseController> {
 public:
  using AppControllerOf::AppControllerOf;
};

}  // namespace rudev::controllers

// The controller's type name and AppController's (empty) handler table as its own.
#define RUDEV_CONTROLLER_WITHOUT_OWN_HANDLERS(Type) \
  PXQ_CONTROLLER_INHERITING_HANDLERS(Type, ::rudev::controllers::AppController)
