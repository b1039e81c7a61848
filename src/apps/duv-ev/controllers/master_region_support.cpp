/*
 * Each builder starts from a fresh toolkit result, sets either its data or its error text, and
 * returns it wrapped in a Value.
 */
#include "apps/duv-ev/controllers/master_region_support.h"

#include "toolkit/m.h"
#include "toolkit/result.h"

namespace duvev::controllers::masters {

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

}  // namespace duvev::controllers::masters
