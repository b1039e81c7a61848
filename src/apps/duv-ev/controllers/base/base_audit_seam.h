// The store connection seam lives in the shared library of the business applications (every
// connection OpenStoreConnection gives passes through it at each query); duv-ev's code names it here.
#pragma once

#include "apps/shared/store_connection.h"

namespace duvev::controllers {

using appshared::ConnectionWrap;
using appshared::SetConnectionWrap;
using appshared::WrapConnection;

}  // namespace duvev::controllers
