// Who a process is and whether it still runs: the business applications' shared rule
// (apps/shared/process_identity.h), under the names duv-ev's controllers use.
#pragma once

#include "apps/shared/process_identity.h"

namespace duvev::controllers {

using appshared::LivenessOf;
using appshared::ProcessIdentity;
using appshared::ProcessLiveness;
using appshared::ThisProcessIdentity;

}  // namespace duvev::controllers
