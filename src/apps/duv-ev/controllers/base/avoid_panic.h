// The failure guard lives in the shared library of the business applications; duv-ev's code names it
// here.
#pragma once

#include "apps/shared/avoid_panic.h"

namespace duvev::controllers {

using appshared::AvoidPanic;
using appshared::CurrentPanicText;
using appshared::ReportPanic;
using appshared::SetPanicClock;

}  // namespace duvev::controllers
