// The text after a separator, as the template downloads answer a folder's part below "/assets/". Pure
// function; safe from any thread.
#pragma once

#include <string>

namespace appshared {

// The text after the last occurrence of `separator` in `value`; "" when it does not occur, when it ends
// `value`, or when it is empty.
std::string GetStringAfter(const std::string& value, const std::string& separator);

}  // namespace appshared
