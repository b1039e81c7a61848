// The component error text shared by the data-access components: "[component.object.operation] message".
#pragma once

#include <string>

#include "toolkit/error.h"

namespace errorlib {

// An error whose text is "[%s.%s.%s] %s" filled with the four texts in this order, each unchanged.
inline toolkit::Error Error(const std::string& component, const std::string& object, const std::string& operation,
                            const std::string& message) {
  return toolkit::Error("[" + component + "." + object + "." + operation + "] " + message);
}

}  // namespace errorlib
