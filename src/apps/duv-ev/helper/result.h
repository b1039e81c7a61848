// CreateResult lives in the shared library of the business applications; duv-ev's code names it here.
#pragma once

#include "apps/shared/create_result.h"

namespace duvev::helper {

using appshared::CreateResult;

}  // namespace duvev::helper
