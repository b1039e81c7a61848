// The temporary test folder of the shared library's suite, under the names duv-ev's helper suites use.
#pragma once

#include "apps_shared/temp_folder.h"

namespace duvev::helper::testing {

using appshared::testing::ReadFile;
using appshared::testing::TempFolder;

}  // namespace duvev::helper::testing
