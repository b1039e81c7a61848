// Controllers: classes whose handler methods become routes.
//
// A handler is a public method `toolkit::Value Name(wefta::WebContext& k)`. A controller derives
// (non-virtually) from wefta::Controller or from another controller, its base, and lists its handlers
// once inside the class with WEFTA_CONTROLLER:
//
//   class BaseController : public wefta::Controller {
//    public:
//     toolkit::Value Search(wefta::WebContext& k);
//     WEFTA_CONTROLLER(BaseController, wefta::Controller, (Search))
//   };
//   class DashboardController : public BaseController {
//    public:
//     toolkit::Value Default(wefta::WebContext& k);
//     toolkit::Value Search(wefta::WebContext& k);   // takes the place of the base's Search
//     WEFTA_CONTROLLER(DashboardController, BaseController, (Default)(Search))
//   };
//
// The controller's table is its base's table merged with its own entries (an own entry replaces the
// base's entry of the same name), ordered by method name; so every handler of a base is a route under
// every controller that derives from it. A listed method of any other shape does not compile. The type
// name given to the macro ("DashboardController") makes the URL segment ("dashboard").
//
// Threads: one controller object serves every request of its routes at once; handlers that change the
// controller's own state guard it themselves.
#pragma once

#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

#include <boost/preprocessor/seq/for_each.hpp>
#include <boost/preprocessor/stringize.hpp>

#include "toolkit/value.h"

namespace wefta {

class WebContext;
class Controller;

struct HandlerEntry {
  std::string name;  // the method's name as declared
  toolkit::Value (*call)(Controller* self, WebContext& k) = nullptr;
};
using HandlerTable = std::vector<HandlerEntry>;

class Controller {
 public:
  virtual ~Controller() = default;
  // The controller's type name, as given to WEFTA_CONTROLLER.
  virtual const char* TypeName() const = 0;
  // Every handler, the base's included, in the byte order of the method names.
  virtual const HandlerTable& Handlers() const = 0;
  static const HandlerTable& WeftaTable() {
    static const HandlerTable empty;
    return empty;
  }
};

// The base's table with the own entries merged in, ordered by name.
HandlerTable MergeHandlers(const HandlerTable& base, std::initializer_list<HandlerEntry> own);

namespace detail {
template <class T, class C>
toolkit::Value CallHandler(toolkit::Value (C::*fn)(WebContext&), Controller* self, WebContext& k) {
  static_assert(std::is_base_of_v<C, T>, "a handler must be a method of the controller or of its base");
  return (static_cast<T*>(self)->*fn)(k);
}
}  // namespace detail

}  // namespace wefta

#define WEFTA_CONTROLLER(Type, Base, methods)                                                         \
 public:                                                                                              \
  const char* TypeName() const override { return #Type; }                                             \
  static const ::wefta::HandlerTable& WeftaTable() {                                                  \
    static_assert(std::is_base_of_v<::wefta::Controller, Base>, "the base must be a controller");    \
    static const ::wefta::HandlerTable table =                                                        \
        ::wefta::MergeHandlers(Base::WeftaTable(), {BOOST_PP_SEQ_FOR_EACH(WEFTA_HANDLER_, Type, methods)}); \
    return table;                                                                                     \
  }                                                                                                   \
  const ::wefta::HandlerTable& Handlers() const override { return WeftaTable(); }

#define WEFTA_HANDLER_(r, Type, m)                                                  \
  ::wefta::HandlerEntry{BOOST_PP_STRINGIZE(m),                                      \
                        [](::wefta::Controller* self, ::wefta::WebContext& k) -> ::toolkit::Value { \
                          return ::wefta::detail::CallHandler<Type>(&Type::m, self, k);          \
                        }},
