// The request-body limits of the portal's configuration, which the program entry gives its server: a
// login form ("maxLoginBodyBytes", 1 MiB, on the login paths of every application and nothing else),
// any other body, an upload, all bodies at once, and the time a whole body may take; and the freed
// memory kept for large answers. A missing or unusable setting keeps the server's own limit.
#pragma once

#include "toolkit/m.h"
#include "wefta/server.h"

namespace webapp {

void ApplyBodyLimits(const toolkit::M& config, wefta::Server& server);

}  // namespace webapp
