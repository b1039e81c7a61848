// The older answer map of the business applications' save handlers. Thread-safe.
#pragma once

#include <string>

#include "toolkit/m.h"
#include "toolkit/value.h"

namespace appshared {

// {"data": data, "success": success, "message": message}. A failure (success false) first prints
// "ERROR! ", a blank and the message as one line on standard output.
toolkit::M CreateResult(bool success, const toolkit::Value& data, const std::string& message);

}  // namespace appshared
