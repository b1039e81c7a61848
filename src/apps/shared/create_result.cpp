#include "apps/shared/create_result.h"

#include <iostream>

namespace appshared {

toolkit::M CreateResult(bool success, const toolkit::Value& data, const std::string& message) {
  if (!success) std::cout << "ERROR!  " << message << std::endl;
  toolkit::M result;
  result.Set("data", data);
  result.Set("success", success);
  result.Set("message", message);
  return result;
}

}  // namespace appshared
