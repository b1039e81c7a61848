// The program entry: start-up (application registrations in order, the main log), the Kafka hook, the
// server function under its restart wrapper, and the wait for the interrupt signal.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/error.h"
#include "toolkit/log_engine.h"
#include "wefta/server.h"

namespace webapp {

// One application's registration: enters its App into the framework's table (reading its
// configuration, opening its connections, running its start-up jobs).
struct AppRegistration {
  std::string name;
  std::function<void()> run;
};

// The system's registrations in their order: main, web-cb, rud-ev, duv-ev.
const std::vector<AppRegistration>& Registrations();
// Runs each registration in list order.
void RunRegistrations(const std::vector<AppRegistration>& list);
// Gives the applications that keep a log of their own the main log once it exists.
void HandMainLog(const std::shared_ptr<toolkit::LogEngine>& log);

// The main log: standard output and "PXQ_$LOGTYPE_$DATE.log" files ("YYYYMMddhh") in the working folder.
std::shared_ptr<toolkit::LogEngine> NewMainLog();

// Runs fn; when it fails (throws), logs "Panic is taken care", the failure and
// "\nMain function will be invoked again\n" as one ERROR line and runs it again. A normal return ends
// the wrapper with fn's result.
toolkit::Error Immortal(const std::function<toolkit::Error()>& fn, toolkit::LogEngine& log);

// The server function: reads the portal's configuration, serves the registered applications with the
// root route on its `port` until a stop, then interrupts the process. A missing or unusable port, or a
// listener that cannot start, is the error (and no interrupt is sent). `onServer` (tests) sees the server
// once it is made.
toolkit::Error MainFunction(std::shared_ptr<toolkit::LogEngine> log,
                            const std::function<void(wefta::Server&)>& onServer = {});

// Sends the interrupt signal to the own process.
void Shutdown(toolkit::LogEngine& log);

// The whole program; returns the exit status.
int Main();

}  // namespace webapp
