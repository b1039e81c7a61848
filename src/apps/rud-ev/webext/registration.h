// The registration of rud-ev: reads apps/rud-ev/conf/app.conf below the working folder, opens the
// application's two store connections (a failure is printed and the registration goes on without the
// connection), gives the access control its session lifetime (2 hours) and, when connected, its
// database, fills the one BaseController, makes every configured folder, ensures the store indexes,
// and enters the App "rud-ev" with its 32 controllers behind its route gate, static folder, download folders and the chart
// library. Then the start-up jobs run (startup_jobs.h); without both connections they are skipped with
// one line saying so. Whatever the jobs do, the App stays registered and is answered. Runs once on the initialising thread before the server starts.
//
// Lines: "___INIT START_____" and "___INIT FINISH_____" on the standard log, "Connecting to: ..." with
// the host, database, user name and settings (never the password) on standard output.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/base/base_controller.h"
#include "apps/rud-ev/webext/startup_jobs.h"
#include "apps/shared/route_gate.h"
#include "apps/shared/store_indexes.h"
#include "dalven/connection.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "wefta/app.h"

namespace rudev::webext {

// The process's working folder followed by "/" ("/" when it cannot be read), taken once.
const std::string& WorkingFolder();

// The registration's reader: the file apps/rud-ev/conf/app.conf below the folder (WorkingFolder when
// none is given), read afresh; an open error is one line of the standard log and the map is empty.
toolkit::M ReadConfig(const std::string& folder = WorkingFolder());

// The connections of the registration, each from a fresh read of the file: "Connecting to: ..." is
// printed first, then the connection is opened with the dial limit of 10 seconds (the password may come
// from PXQ_RUDEV_PASSWORD). The connection, or none and the error.
std::pair<dalven::ConnectionPtr, toolkit::Error> PrepareConnection(const std::string& folder = WorkingFolder());
std::pair<dalven::ConnectionPtr, toolkit::Error> PrepareACLConnection(const std::string& folder = WorkingFolder());
// The upload folder (key uploadPath), from a fresh read of the file.
std::string PrepareUploadPath(const std::string& folder = WorkingFolder());

// A boolean setting: false when the value is no boolean; with `report`, the conversion error
// `<key>: parsing "<value>": invalid syntax` is printed to the standard log then.
bool ReadConfigBool(const toolkit::M& config, const std::string& key, bool report);

// The base controller's settings from the configuration, in the registration's order (no connections,
// no folders made): the database keys, the four folders, the LDAP settings, then the names of the extract
// loader's paths below `folder`.
void FillBase(controllers::BaseController& base, const toolkit::M& config, const std::string& folder);

// Every folder the configuration names that the application writes into (uploadPath, downloadPath,
// templatePath, metricFilePath, DataExtractorPath, iSourcePath, NonITOFilePath) and the rollout
// exports' folders below the static folder; empty settings are left out.
std::vector<std::string> ConfiguredFolders(const toolkit::M& config);

// The indexes the registration ensures on the application's database.
std::vector<appshared::StoreIndex> RudevStoreIndexes();

// The gate every route of the App stands behind (route_gate.h): a session without a rud-ev role gets only
// the sign-in, sign-out and password-reset routes; a page refused is the redirect to sign-in, as for a
// lost session.
appshared::RouteGate RudevRouteGate(const std::shared_ptr<controllers::BaseController>& base);

// The start-up jobs of the program, in order: the first-start seeding (admin_seed.h), then the retail
// jobs (startup_jobs.h) with the extract loader of the console data tools.
std::vector<StartupJob> DefaultStartupJobs();

struct RegistrationSetup {
  std::string WorkingFolder;     // with or without a closing "/"
  std::vector<StartupJob> Jobs;  // run in order after the App is entered; empty: none
};

std::shared_ptr<wefta::App> Register();
std::shared_ptr<wefta::App> Register(const RegistrationSetup& setup);

}  // namespace rudev::webext
