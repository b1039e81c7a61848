// The component errors of the data access layer: "[quenmar.dalven.<object>.<operation>] <message>".
#pragma once

#include <string>

#include "errorlib/errorlib.h"
#include "toolkit/error.h"

namespace dalven {

inline constexpr const char* kComponent = "quenmar.dalven";
inline constexpr const char* kNotImplemented = "Method is not yet implemented";

inline toolkit::Error Error(const std::string& object, const std::string& operation, const std::string& message) {
  return errorlib::Error(kComponent, object, operation, message);
}

}  // namespace dalven
