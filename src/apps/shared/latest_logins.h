// The latest log-in of each of a list of accounts, as the user workbooks of the business applications
// print it: the greatest "logintime" per "userid" of the audit log "acl_log", in one grouped read.
//
// Pure functions over their arguments; safe from any thread.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "dalven/connection.h"
#include "toolkit/error.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace appshared {

// The latest "logintime" of each login id in "acl_log" (the greatest in the store's order of values,
// which is the row first in descending order of "logintime"), in one grouped read of the rows of the
// wanted ids; ids that never logged in are missing.
std::pair<std::map<std::string, toolkit::Value>, toolkit::Error> LatestLogins(const dalven::ConnectionPtr& conn,
                                                                               const std::vector<std::string>& logins);

// A login time read as a date and time in its own zone (a stored time, or its RFC 3339 text); the zero
// time (01/01/0001) when it cannot be read.
toolkit::Time LoginTime(const toolkit::Value& v);

}  // namespace appshared
