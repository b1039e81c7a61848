// The store reads live in the shared library of the business applications; duv-ev's code names them
// here.
#pragma once

#include "apps/shared/store_reads.h"

namespace duvev::controllers {

using appshared::ConnectionCloser;
using appshared::FetchAll;
using appshared::NokResult;
using appshared::OkResult;
using appshared::ReadAll;
using appshared::ReadFirst;
using appshared::ReadOne;

}  // namespace duvev::controllers
