/*
 * Decides for each request whether a controller route may answer. GateRequest builds a lower-case
 * route key and lets the request pass on an open-list match or a signed-in session with a role of
 * the application. Otherwise it picks a refusal form and an envelope from the gate's lists and
 * returns the refusal as a value. Part of a refusal also travels through the context: the helpers
 * set the output type in k.Config, and a 404 is written straight to k.Writer.
 */
#include "apps/shared/route_gate.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "apps/shared/create_result.h"
#include "apps/shared/result_info.h"
#include "apps/shared/store_reads.h"
#include "apps/shared/session_values.h"
#include "wefta/app.h"
#include "wefta/http.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace appshared {

namespace {

constexpr const char* kAccessDenied = "Access denied";

// std::tolower is undefined for negative char values, hence the cast through unsigned char.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A page route is a controller's "Default", or one with a view of its own name (the writer's default
// view of the route).
bool IsPageRoute(wefta::WebContext& k) {
  if (Lower(k.Config.MethodName) == "default") return true;
  if (k.Config.ViewsPath.empty() || k.Config.ControllerName.empty()) return false;
  std::error_code ec;
  // Just the method name is lower-cased; the controller folder must match ControllerName exactly
  // where file names are case-sensitive.
  const std::filesystem::path view =
      std::filesystem::path(k.Config.ViewsPath) / k.Config.ControllerName / (Lower(k.Config.MethodName) + ".html");
  // The error_code overload reports a failed lookup without throwing, and such a route counts as
  // no page.
  return std::filesystem::is_regular_file(view, ec) && !ec;
}

}  // namespace

toolkit::Value FailureEnvelope(wefta::WebContext& k, Envelope envelope, const std::string& text) {
  k.Config.OutputType = wefta::OutputJson;
  switch (envelope) {
    case Envelope::Result: return NokResult(text);
    case Envelope::CreateResult: return toolkit::Value(CreateResult(false, toolkit::Value(), text));
    case Envelope::ResultInfo: break;
  }
  ResultInfo r;
  r.IsError = true;
  r.Message = text;
  return toolkit::Value(r);
}

bool HoldsApplicationRole(Application app, const std::vector<std::string>& sessionGroups) {
  // Portal matches no role, so a gate left at its default App passes nothing but its open routes.
  if (app == Application::Portal) return false;
  return RoleScope::Whole(app).HoldsAny(sessionGroups);
}

std::string RouteKeyOf(wefta::WebContext& k) { return Lower(k.Config.ControllerName) + "/" + Lower(k.Config.MethodName); }

bool ListedRoute(const std::vector<std::string>& list, std::string_view routeKey) {
  // The slash stays in the prefix: "acluser/login" gives "acluser/", which equals an entry for the
  // whole controller but not one for "acluser/logout".
  const std::string_view controller = routeKey.substr(0, routeKey.find('/') + 1);
  return std::any_of(list.begin(), list.end(),
                     [&](const std::string& entry) { return entry == routeKey || entry == controller; });
}

toolkit::Value NoOutput(wefta::WebContext& k) {
  k.Config.OutputType = wefta::OutputNone;
  return toolkit::Value();
}

toolkit::Value AnswerNotFound(wefta::WebContext& k) {
  k.Config.OutputType = wefta::OutputNone;
  if (k.Writer) {
    k.Writer->Headers().Set("Content-Type", "text/plain; charset=utf-8");
    k.Writer->Headers().Set("X-Content-Type-Options", "nosniff");
    k.Writer->WriteHeader(404);
    k.Writer->Write("404 page not found\n");
  }
  return toolkit::Value();
}

std::optional<toolkit::Value> GateRequest(const RouteGate& gate, wefta::WebContext& k) {
  const std::string key = RouteKeyOf(k);
  if (ListedRoute(gate.Open, key)) return std::nullopt;
  const bool signedIn = !SessionText(k, "sessionid").empty();
  if (signedIn && HoldsApplicationRole(gate.App, SessionTexts(k, "group"))) return std::nullopt;
  const bool logged = ListedRoute(gate.Logged, key);
  if (!logged) k.Config.NoLog = true;
  // File is tested first, so a listed file route keeps the File form even when a view of its name
  // exists, and the disk is not probed for it.
  const GateRefusal form = ListedRoute(gate.Files, key) ? GateRefusal::File
                           : IsPageRoute(k)             ? GateRefusal::Page
                                                        : GateRefusal::Json;
  const Envelope envelope = ListedRoute(gate.ResultRoutes, key)         ? Envelope::Result
                            : ListedRoute(gate.CreateResultRoutes, key) ? Envelope::CreateResult
                                                                        : Envelope::ResultInfo;
  // A signed-in user without a role skips this branch and gets the "Access denied" forms below, as
  // does a request without a session when NoSession is null.
  if (!signedIn && gate.NoSession) {
    toolkit::Value refusal = gate.NoSession(k, form, envelope);
    if (logged) k.Config.NoLog = false;  // the application's session check switches the line off
    return refusal;
  }
  switch (form) {
    case GateRefusal::File: return AnswerNotFound(k);
    case GateRefusal::Page:
      if (gate.PageRefusal) return gate.PageRefusal(k);
      return AnswerNotFound(k);
    case GateRefusal::Json: break;
  }
  return FailureEnvelope(k, envelope, kAccessDenied);
}

void CloseByDefault(wefta::App& app, RouteGate gate) {
  app.SetRouteGate([gate = std::move(gate)](wefta::WebContext& k) { return GateRequest(gate, k); });
}

}  // namespace appshared
