// What the program entry uses of the portal application, as settable functions: the portal's
// registration fills them; until then the entry reads the portal's configuration file itself and
// refuses everything that needs the access control (stopping the server, the maintenance actions).
//
// The functions are set during start-up, before the server runs, and only read afterwards.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/value.h"
#include "wefta/web_context.h"

namespace portal_services {

using MaintenanceAction = std::function<std::pair<toolkit::Value, toolkit::Error>(wefta::WebContext&)>;

struct PortalServices {
  // The portal's configuration (keys `port`, `landingpage`, ...). Unset: the entry reads the portal's
  // configuration file.
  std::function<toolkit::M()> GetConfig;
  // True when the request's framework session holds an active access-control session ("sessionid").
  std::function<bool(wefta::WebContext&)> IsSessionActive;
  // True when that session's user is an administrator.
  std::function<bool(wefta::WebContext&)> IsAdministrator;
  // The portal's maintenance actions of its dashboard controller.
  MaintenanceAction GetRest;
  MaintenanceAction ClearDuplicateInitiative;
  // The name of the application of this server whose landing address (as the portal's cards link it:
  // the path, and the query value naming a hosted application) is the request URL, or "" when none is.
  // The root route answers such an address, which no route of its application serves yet, with a page
  // saying so rather than "not found".
  std::function<std::string(const std::string& url)> LandingApplicationName;
  // Lines the registrations leave for the main log, which does not exist yet while they run: the
  // entry writes each as an INFO line (standard output and the log file) once the log is made.
  std::vector<std::string> StartupNotices;
};

// The one table of the process.
PortalServices& Portal();

}  // namespace portal_services
