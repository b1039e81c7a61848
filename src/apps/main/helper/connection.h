// The portal's MongoDB connections, made from a configuration's `host`, `database`, `username`,
// `password` and `dbtimeout` (whole seconds) through the data-access driver "mongo". A host
// "embedded:<folder>" opens the embedded store in that folder. Each call opens its own connection.
#pragma once

#include <string>
#include <utility>

#include "dalven/connection.h"
#include "toolkit/error.h"
#include "toolkit/m.h"

namespace portal::helper {

// Reads the package's configuration (ReadConfig) and connects with it.
std::pair<dalven::ConnectionPtr, toolkit::Error> PrepareConnection(const std::string& packagePath);
// Connects with the given configuration; prints the host and the database, never the password.
std::pair<dalven::ConnectionPtr, toolkit::Error> SetConnectionGivenConfig(const toolkit::M& config);

}  // namespace portal::helper
