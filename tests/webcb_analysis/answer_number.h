// A number of a JSON answer as the test client reads it (JSON numbers come as number texts).
#pragma once

#include <limits>
#include <string>

#include "toolkit/value.h"

namespace webcb_scorecard_test {

inline double AnswerNumber(const toolkit::Value& v) {
  if (v.IsNumber()) return v.Float();
  const std::string& text = v.Str();
  return text.empty() ? std::numeric_limits<double>::quiet_NaN() : std::stod(text);
}

}  // namespace webcb_scorecard_test
