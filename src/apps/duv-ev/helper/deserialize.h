// Deserialize lives in the shared library of the business applications; duv-ev's code names it here.
#pragma once

#include "apps/shared/deserialize.h"

namespace duvev::helper {

using appshared::Deserialize;

}  // namespace duvev::helper
