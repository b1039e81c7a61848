// Writing base64 data made by a browser into a file lives in the shared library of the business
// applications (apps/shared/base64_file.h); duv-ev's code names it here.
#pragma once

#include "apps/shared/base64_file.h"

namespace duvev::helper {

using appshared::Base64To;

}  // namespace duvev::helper
