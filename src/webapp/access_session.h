// The login test of the framework's protected routes: a request is logged in when its framework
// session holds, under "sessionid", an access-control session (version 2) that is still active; the
// test slides that session's expiry as every session check does. The program entry hands it to the
// framework as the download access check, so generated reports are served to logged-in users only.
//
// Safe to call from any number of request threads once the access control has its database.
#pragma once

#include "wefta/web_context.h"

namespace webapp {

bool IsAccessSessionActive(wefta::WebContext& k);

}  // namespace webapp
