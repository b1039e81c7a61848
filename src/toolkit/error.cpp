/*
 * Lets callers read a text from any Error, success included.
 */
#include "toolkit/error.h"

namespace toolkit {

const std::string& Error::Text() const {
  static const std::string empty;
  return text_ ? *text_ : empty;
}

}  // namespace toolkit
