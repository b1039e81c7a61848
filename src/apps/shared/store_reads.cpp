/*
 * Wraps a new toolkit Result as a Value, holding data for a success or a text for a failure.
 */
#include "apps/shared/store_reads.h"

namespace appshared {

toolkit::Value OkResult(const toolkit::Value& data) {
  toolkit::Result r = *toolkit::NewResult();
  r.SetData(data);
  return toolkit::Value(r);
}

toolkit::Value NokResult(const std::string& text) {
  toolkit::Result r = *toolkit::NewResult();
  r.SetErrorTxt(text);
  return toolkit::Value(r);
}

}  // namespace appshared
