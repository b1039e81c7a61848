// The registration of duv-ev with the web framework, run once while the process initialises, before the
// server listens: it reads the application's configuration, opens its two connections, gives the access
// control (v2) its session lifetime of 7,200 seconds and its database, fills the one shared
// BaseController, reseeds the id counters of every hosted application, builds the App "duv-ev" with its
// 30 controllers, runs the seven start-up jobs and enters the App into the framework's table.
//
// Failures of connections, queries, saves and jobs are logged on the standard log and the registration
// goes on; a connection that cannot be opened is never handed to the access control or to the
// reseeding, and leaves its data context without a connection. A missing configuration file ends the
// process with status 1 and "File config (<path>) does not exists". No line prints a password.
//
// Threads: runs on the initialising thread, alone in the process; it takes no lock.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "apps/duv-ev/webext/startup_jobs.h"
#include "apps/shared/route_gate.h"
#include "toolkit/m.h"
#include "wefta/app.h"

namespace duvev::webext {

// The process's working folder, taken at the first call; empty when it cannot be determined, so that
// every path built from it is relative.
const std::string& WorkingFolder();

// The configuration file: the working folder joined with "apps/duv-ev/conf/app.conf".
std::string ConfigFilePath();

// What one registration works with.
struct RegistrationSetup {
  std::string WorkingFolder;               // the start of ViewsPath
  std::function<toolkit::M()> ReadConfig;  // called once, after the opening log line
  std::vector<StartupJob> Jobs;            // run in this order
};

// The registration of the process: the working folder, ReadConfig of ConfigFilePath() (which fixes the
// file for every later read in the process) and StartupJobs().
// The gate every route of the App stands behind (route_gate.h): a session without a role of duv-ev or of
// one of its hosted applications gets only sign-out; a page refused is the redirect to sign-in.
appshared::RouteGate DuvevRouteGate(const std::shared_ptr<controllers::BaseController>& base);

std::shared_ptr<wefta::App> Register();
// The same steps with the given setup. Returns the App it entered.
std::shared_ptr<wefta::App> Register(const RegistrationSetup& setup);

}  // namespace duvev::webext
