// A second loopback server beside the shared fixture's, serving a probe controller over the same shared
// BaseController: it sets framework-session values of any type (flags, numbers, lists of application
// records), answers GetApplicationMenu and FindMenuByID for an application id, and nothing else. The
// framework session table is process-wide, so a browser signed in through the fixture carries its
// session here too.
#pragma once

#include <string>

#include "duvev_controllers/fixture.h"

namespace duvev_menu_test {

using duvev_controllers_test::Answer;
using Browser = duvev_controllers_test::ServerTest::Browser;

// Starts the probe server once per process (after the fixture's server is up).
void StartProbe(const std::shared_ptr<duvev::controllers::BaseController>& base);

Answer ProbeGet(Browser& b, const std::string& target);

// Session values of a given type. SetApps takes "host>landing" pairs separated by "|".
void SetFlag(Browser& b, const std::string& key, bool value);
void SetText(Browser& b, const std::string& key, const std::string& value);
void SetNumber(Browser& b, const std::string& key, int64_t value);
void SetApps(Browser& b, const std::string& key, const std::string& pairs);
void Unset(Browser& b, const std::string& key);

}  // namespace duvev_menu_test
