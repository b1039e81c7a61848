// The application container: serves every application of a table behind one server, under its
// lower-cased name, with the global routes "/status", "/stop" and the root route "/", and runs the
// server until a stop.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "toolkit/error.h"
#include "wefta/app.h"
#include "wefta/server.h"

namespace wefta {

struct AppContainerConfig {
  std::string Address;
  // "/stop" from a loopback address needs no session (the operator on the machine itself).
  bool StopFromLoopback = true;
};

// Route functions handed to the container: "/" is the root route's callback, "page" its callback for
// paths under "/page/", "prerequest" and "postrequest" the server's hooks; every other key is a route.
using RouteFunctions = std::map<std::string, FnContent>;

// Decides whether a request that does not come from a loopback address may stop the server: its session
// must be an administrator's. Until the access control sets one, only loopback callers may stop it.
// Whoever asks, a cross-site request (a link or form on another site, told by its Sec-Fetch-Site or
// Origin header) never stops the server; every refusal is a 403 and the server goes on.
using StopAccessCheck = std::function<bool(WebContext&)>;
void SetStopAccessCheck(StopAccessCheck check);

// Registers every route of the applications and the global routes on the server (no listening).
void PrepareContainer(const AppContainerConfig& config, Server& server, const RouteFunctions& otherRoutes,
                      const AppTable& apps);
// PrepareContainer with the process-wide table, then Listen; returns after a stop, or the listener's error.
toolkit::Error StartContainerWithServerAndFn(const AppContainerConfig& config, Server& server,
                                             const RouteFunctions& otherRoutes);

// Other route functions on the server: hooks and routes (with the given settings when not null).
void RegisterOtherRoutes(Server& server, const RouteFunctions& otherRoutes, const ResponseConfig* cfg = nullptr);

// The banner "/status" answers.
inline constexpr const char* kStatusBanner = "Wefta Server v1.0";

}  // namespace wefta
