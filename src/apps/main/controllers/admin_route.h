// The common frame of the portal's administration data routes: the failure guard, JSON output and the
// administrator check, then the route's own work. Internal to the portal's controllers.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "apps/main/controllers/base_controller.h"
#include "dalven/filter.h"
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

// Reads the stored record of the id from the table into *out. The first result is false when no record
// of that id is stored (or the id is empty); a read that fails is the error, so that callers refuse
// rather than take an unreadable record for a missing one.
template <class T>
std::pair<bool, toolkit::Error> ReadStored(const dalven::ConnectionPtr& conn, const std::string& table,
                                           const std::string& id, T* out) {
  if (id.empty()) return {false, toolkit::Error()};
  std::vector<T> rows;
  if (auto err = FindAll(conn, table, {dalven::Eq("_id", id)}, &rows)) return {false, err};
  if (rows.empty()) return {false, toolkit::Error()};
  *out = std::move(rows.front());
  return {true, toolkit::Error()};
}

// A new record id: a fresh object id in its 24-digit lower-case hexadecimal form.
inline std::string NewRecordID() { return toolkit::ObjectId::New().Hex(); }

}  // namespace portal
