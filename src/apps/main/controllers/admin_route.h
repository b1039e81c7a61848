// The common frame of the portal's administration data routes: the failure guard, JSON output and the
// administrator check, then the route's own work. Internal to the portal's controllers.
#pragma once

#include <string>

#include "apps/main/controllers/base_controller.h"
#include "toolkit/object_id.h"
#include "toolkit/value.h"
#include "wefta/web_context.h"

namespace portal {

// The failure envelope with the text (also printed on standard output).
inline toolkit::Value Refuse(const BaseController& base, const std::string& text) {
  return toolkit::Value(base.SetResultError(text, toolkit::Value()));
}

// The success envelope with the data.
inline toolkit::Value Answer(const BaseController& base, const toolkit::Value& data) {
  return toolkit::Value(base.SetResultOK(data));
}

// Runs body() for an administrator; anyone else gets the refusal and body() does not run. A failure
// that escapes body() is reported by the failure guard and answered as JSON null.
template <class F>
toolkit::Value AdminRoute(const BaseController& base, wefta::WebContext& k, F&& body) {
  return BaseController::AvoidPanic([&]() -> toolkit::Value {
    k.Config.OutputType = wefta::OutputJson;
    if (auto err = base.CheckAdministrator(k)) return Refuse(base, err.Text());
    return body();
  });
}

// A new record id: a fresh object id in its 24-digit lower-case hexadecimal form.
inline std::string NewRecordID() { return toolkit::ObjectId::New().Hex(); }

}  // namespace portal
