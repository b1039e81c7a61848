// Conversions between lists of texts and lists of untyped values. Pure functions; thread-safe.
#pragma once

#include <string>
#include <vector>

#include "toolkit/value.h"

namespace duvev::helper {

// The same texts as untyped values, in order.
toolkit::List ArrayStringToInterface(const std::vector<std::string>& input);

// Each value's default text form, in order: texts unchanged, integers in decimal, floats in the
// shortest general form (2.5, 1e+06, 1.2345675e+06), booleans as true or false, lists and records in
// their printed form.
std::vector<std::string> ArrayInterfaceToString(const toolkit::List& input);

}  // namespace duvev::helper
