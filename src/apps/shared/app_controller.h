// AppControllerOf<BaseT> is what every controller of a business application is: a controller whose only
// field is the application's one shared base object. The application's own AppController derives from
// it, adds the routes every one of its controllers answers, and lists them with WEFTA_CONTROLLER; a
// controller type derives from that and lists its own handlers the same way.
//
// A controller that adds no routes of its own, or whose routes come in layers (classes each listing
// their handlers with WEFTA_CONTROLLER, the last layer holding them all), declares itself with
// PXQ_CONTROLLER_INHERITING_HANDLERS(Type, Layer): its own type name, the layer's handler table.
// The applications name it for their AppController (WEBCB_CONTROLLER_WITHOUT_OWN_HANDLERS,
// DUVEV_CONTROLLER_WITHOUT_OWN_HANDLERS).
//
// Threads: one controller object serves every request of its routes at once; it holds nothing but the
// pointer, which never changes after construction.
#pragma once

#include <memory>
#include <utility>

#include "wefta/controller.h"

namespace appshared {

template <class BaseT>
class AppControllerOf : public wefta::Controller {
 public:
  explicit AppControllerOf(std::shared_ptr<BaseT> base) : Base(std::move(base)) {}

  std::shared_ptr<BaseT> Base;
};

}  // namespace appshared

// The controller's type name and the handler table of its last route layer (or of the application's
// AppController) as its own.
#define PXQ_CONTROLLER_INHERITING_HANDLERS(Type, Layer)                                               \
 public:                                                                                              \
  const char* TypeName() const override { return #Type; }                                             \
  static const ::wefta::HandlerTable& WeftaTable() { return Layer::WeftaTable(); }                    \
  const ::wefta::HandlerTable& Handlers() const override { return WeftaTable(); }
