// ResultInfo: the answer envelope of the business applications' data handlers, written in JSON under exactly the field
// names {"IsError","Message","Total","Data"}. A failure carries IsError true and the error's text as
// Message; Total is the row count of a paged answer and 0 otherwise. A plain value record.
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/record.h"
#include "toolkit/value.h"

namespace appshared {

struct ResultInfo {
  bool IsError = false;
  std::string Message;
  int64_t Total = 0;
  toolkit::Value Data;  // absent: written as null
};
PXQ_RECORD(controllers, ResultInfo, (IsError)(Message)(Total)(Data))

}  // namespace appshared
