// AppController is what every controller of duv-ev is: a record whose only field is the one shared
// BaseController. A controller type derives from it and lists its own handlers with WEFTA_CONTROLLER
// (base AppController); until a type has handlers of its own it declares itself with
// DUVEV_CONTROLLER_WITHOUT_OWN_HANDLERS and serves only what AppController itself serves.
//
// Threads: one controller object serves every request of its routes at once; it holds nothing but the
// pointer, which never changes after construction.
#pragma once

#include <memory>
#include <utility>

#include "apps/duv-ev/controllers/base_controller.h"
#include "wefta/controller.h"

namespace duvev::controllers {

class AppController : public wefta::Controller {
 public:
  explicit AppController(std::shared_ptr<BaseController> base) : Base(std::move(base)) {}

  std::shared_ptr<BaseController> Base;
};

}  // namespace duvev::controllers

// The controller's type name and AppController's handler table as its own.
#define DUVEV_CONTROLLER_WITHOUT_OWN_HANDLERS(Type)                                                   \
 public:                                                                                              \
  const char* TypeName() const override { return #Type; }                                             \
  static const ::wefta::HandlerTable& WeftaTable() { return ::duvev::controllers::AppController::WeftaTable(); } \
  const ::wefta::HandlerTable& Handlers() const override { return WeftaTable(); }

// The controller's type name and its base's handler table as its own, for a layer of a controller whose
// routes are split over several classes, or a controller that adds no routes to its base.
#define DUVEV_CONTROLLER_INHERITING_HANDLERS(Type, Base)                                              \
 public:                                                                                              \
  const char* TypeName() const override { return #Type; }                                             \
  static const ::wefta::HandlerTable& WeftaTable() { return Base::WeftaTable(); }                     \
  const ::wefta::HandlerTable& Handlers() const override { return WeftaTable(); }
