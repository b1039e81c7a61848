// The registration of web-cb: reads apps/web-cb/conf/app.conf below the working folder, opens the
// application's two store connections (failures are logged and the registration goes on), gives the
// access control its session lifetime (2 hours) and database, fills the one BaseController, installs
// the string-cipher key and the per-file upload cap, and enters the App "web-cb" with its 31
// controllers. On an empty store it seeds the demonstration scorecard first (demo_data.h). Runs once on
// the initialising thread before the server starts.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "apps/shared/route_gate.h"
#include "apps/shared/store_indexes.h"
#include "apps/web-cb/controllers/base/base_controller.h"
#include "toolkit/log_engine.h"
#include "toolkit/m.h"
#include "wefta/app.h"

namespace webcb::webext {

// The working folder with a closing "/" ("/" when it cannot be had).
const std::string& WorkingFolder();
// The working folder joined with "apps/web-cb/conf/app.conf".
std::string ConfigFilePath();

// The application's configuration under web-cb's line rules; the open error is logged and the map is
// empty when the file cannot be read.
toolkit::M ReadConfig(const std::string& path);

// The base controller's fields from the configuration (no connections).
void FillBase(controllers::BaseController& base, const toolkit::M& config);

// The indexes the registration ensures on the application's database.
std::vector<appshared::StoreIndex> WebcbStoreIndexes();

// The gate every route of the App stands behind (route_gate.h): a session without a web-cb role gets only
// the sign-in, sign-out and password-reset routes; a page refused is the redirect to sign-in.
appshared::RouteGate WebcbRouteGate(const std::shared_ptr<controllers::BaseController>& base);

std::shared_ptr<wefta::App> Register();
// The same with the configuration file given.
std::shared_ptr<wefta::App> Register(const std::string& configPath);

// Hands web-cb's lines to the program's main log from now on (its files and hooks); until then they go
// to web-cb's own standard-output engine.
void UseLog(std::shared_ptr<toolkit::LogEngine> log);

}  // namespace webcb::webext
