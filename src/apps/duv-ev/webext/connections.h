// The two connections of duv-ev's registration, opened from its configuration: the main connection to
// `database` and the access-control connection to `acldatabase`, both on `host` with `username` and
// `password` (the password may come from the environment instead, see ConfigSecret) and the dial limit
// of DialTimeout, through the "mongo" driver.
//
// Each prints "Connecting to: " and the compact JSON of the settings without the password (keys Host,
// Database, UserName, Settings), followed by an empty line, on standard output before it dials.
//
// Threads: called on the initialising thread; the connections returned may then be shared.
#pragma once

#include <utility>

#include "dalven/connection.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/time.h"

namespace duvev::webext {

// Over the process's cached configuration (the file the registration fixed).
std::pair<dalven::ConnectionPtr, toolkit::Error> PrepareConnection();
std::pair<dalven::ConnectionPtr, toolkit::Error> PrepareACLConnection();

// Over a configuration map in hand. A creation or connect error comes back unchanged, with no
// connection.
std::pair<dalven::ConnectionPtr, toolkit::Error> PrepareConnection(const toolkit::M& config);
std::pair<dalven::ConnectionPtr, toolkit::Error> PrepareACLConnection(const toolkit::M& config);

// The dial limit of the configuration: `dbtimeout` in seconds (a fraction allowed, whole milliseconds
// kept); 10 seconds when the key is absent or not a number above 0 and at most a day.
toolkit::Duration DialTimeout(const toolkit::M& config);

}  // namespace duvev::webext
