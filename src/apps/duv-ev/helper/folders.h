// duv-ev's names of the shared folder creation (apps/shared/folders.h).
#pragma once

#include "apps/shared/folders.h"

namespace duvev::helper {

using appshared::CheckFolder;
using appshared::PrepareDirectory;

}  // namespace duvev::helper
