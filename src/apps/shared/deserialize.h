// JSON text into a value of the caller's type (used to turn aggregation stages written as JSON text
// into maps). Numbers in untyped slots become 64-bit floats; only the first JSON value is read.
// Thread-safe; the target belongs to the caller.
#pragma once

#include <string_view>

#include "toolkit/error.h"
#include "toolkit/json.h"

namespace appshared {

// Decodes `str` into *res and returns the decoder's error, or none.
template <class T>
toolkit::Error Deserialize(std::string_view str, T* res) {
  toolkit::JsonReadOptions opt;
  opt.numbersAsText = false;
  return toolkit::UnjsonInto(str, toolkit::TypeOf<T>(), res, opt);
}

}  // namespace appshared
