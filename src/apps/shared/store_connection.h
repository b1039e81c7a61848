// The store connections of the business applications' handlers, under the names the applications call:
// the connection, its start-up line and the failure seam live in storelink/store_connection.h, which
// the console data tools use too.
#pragma once

#include "storelink/store_connection.h"

namespace appshared {

using storelink::ConnectingLine;
using storelink::ConnectionWrap;
using storelink::DriverConnection;
using storelink::kStoreDialTimeout;
using storelink::OpenStoreConnection;
using storelink::PrintConnectingLine;
using storelink::SetConnectionWrap;
using storelink::StoreDialSettings;
using storelink::WrapConnection;

}  // namespace appshared
