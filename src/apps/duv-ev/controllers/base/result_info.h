// ResultInfo lives in the shared library of the business applications; duv-ev's code names it here.
#pragma once

#include "apps/shared/result_info.h"

namespace duvev::controllers {

using appshared::ResultInfo;

}  // namespace duvev::controllers
