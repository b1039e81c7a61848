// What the program entry reads of the portal application: the table of services the portal fills
// (declared below both in portal_services, named here as webapp's own), and what the entry does itself
// while the table is unset: reading the portal's configuration file, the "NotAllowed" message.
#pragma once

#include <string>

#include "portal_services/portal_services.h"
#include "toolkit/m.h"
#include "wefta/web_context.h"

namespace webapp {

using portal_services::MaintenanceAction;
using portal_services::Portal;
using portal_services::PortalServices;

inline constexpr const char* kPortalConfigPath = "apps/main/conf/app.conf";

// Reads a configuration file of "key=value" lines: the value is everything after the first "=" (a line
// end "\r" removed, nothing trimmed), a line without "=" carries no setting; `dbtimeout` is 10 when the
// file lacks it. A missing file is reported on standard output and gives a map without those keys.
toolkit::M ReadPortalConfig(const std::string& path);

// "?NotAllowed=You don't have permission to access requested page " and the request URL up to its "?".
std::string GetUnauthorizedMessageAsQueryString(wefta::WebContext& k);

}  // namespace webapp
