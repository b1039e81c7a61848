// AppController is what every controller of rud-ev is: a controller whose only field is the one shared
// BaseController. A controller type derives from it and lists its own handlers with WEFTA_CONTROLLER
// (base AppController); until a type has handlers of its own it declares itself with
// RUDEV_CONTROLLER_WITHOUT_OWN_HANDLERS and serves no route. The base adds no routes: none of its
// operations has a handler's form.
//
// Threads: one controller object serves every request of its routes at once; it holds nothing but the
// pointer, which never changes after construction.
#pragma once

#include <memory>
#include <utility>

#include "apps/rud-ev/controllers/base/base_controller.h"
#include "toolkit/value.h"
#include "wefta/controller.h"

namespace rudev::controllers {

class AppController : public wefta::Controller {
 public:
  explicit AppController(std::shared_ptr<BaseController> base) : Base(std::move(base)) {}

  std::shared_ptr<BaseController> Base;
};

}  // namespace rudev::controllers

// The controller's type name and an empty handler table.
#define RUDEV_CONTROLLER_WITHOUT_OWN_HANDLERS(Type)                                  \
 public:                                                                             \
  const char* TypeName() const override { return #Type; }                            \
  static const ::wefta::HandlerTable& WeftaTable() { return ::wefta::Controller::WeftaTable(); } \
  const ::wefta::HandlerTable& Handlers() const override { return WeftaTable(); }
