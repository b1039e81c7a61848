// The sessions of an application's scope as its access reports name them: the login ids of the accounts
// holding one of its roles, and the session a sealed handle opens to when that session is one of those
// accounts' (session_handles.h). web-cb's and rud-ev's login activity and usage reports read them alike,
// each passing its application name (the handles' purpose) and role prefix.
// Stateless; safe from any thread.
#pragma once

#include <string>
#include <utility>

#include "dalven/connection.h"
#include "toolkit/error.h"
#include "toolkit/value.h"

namespace appshared::reports {

// The login ids of the accounts holding a role of the prefix, or the read's error.
std::pair<toolkit::List, toolkit::Error> ScopeLoginIDs(const dalven::ConnectionPtr& acl, const std::string& prefix);

// The session id the handle opens to when that session ("acl_sessions") belongs to an account of the
// scope; "" when the handle does not open or names another session; the error of a failed read.
std::pair<std::string, toolkit::Error> ScopeSessionOfHandle(const std::string& application,
                                                            const dalven::ConnectionPtr& acl, const std::string& prefix,
                                                            const std::string& handle);

}  // namespace appshared::reports
