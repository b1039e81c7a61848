// web-cb's log: the toolkit's log engine (standard output, "INFO " / "WARNING " / "ERROR " before the
// date and time of each line), one engine for the whole application. Every line web-cb prints goes
// through it: the registration's lines, configuration and key warnings, the base controller's
// warnings and WriteLog. A request's NoLog is the server's business (it leaves out the request's access
// line) and does not silence these lines. Never given a secret.
//
// Threads: SetLog runs during start-up, before any request; Log and the engine's calls from any thread.
#pragma once

#include <memory>
#include <string>

#include "toolkit/log_engine.h"

namespace webcb::helper {

// The engine in use: a standard-output engine of its own until SetLog gives another.
std::shared_ptr<toolkit::LogEngine> Log();
// Replaces the engine (the program's main log, a test's engine); nullptr goes back to the own one.
void SetLog(std::shared_ptr<toolkit::LogEngine> log);

// One line: a message that starts with "WARNING " or "ERROR " is a line of that type (the word left
// out of the message), every other an INFO line.
void LogLine(const std::string& message);

}  // namespace webcb::helper
