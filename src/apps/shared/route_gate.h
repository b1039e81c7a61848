// RouteGate: every business application's controller routes are closed by default. The gate stands in
// front of each route (wefta::App::SetRouteGate) and lets a request through only when its session holds
// a role of the application (HoldsApplicationRole), or when the route is on the short open list the
// application's registration declares (sign-in, sign-out and password-reset pages and routes). A route
// behind the gate then checks the right its page needs; the gate never grants more than that.
//
// A refused request gets the route's own refusal form: a page route (a controller's "Default", or one
// with a view of its name, <views>/<controller>/<method>.html) the application's answer for pages without access (the redirect to
// sign-in), a route that answers a file 404 as for a file that does not exist, every other route the
// JSON failure envelope (ResultInfo, IsError true) with "Access denied". A request of no signed-in
// session gets the application's own answer for a lost session instead, as before the gate.
//
// The gate's value is read-only after the registration; safe from any thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/shared/role_application.h"
#include "toolkit/value.h"

namespace wefta {
class App;
class WebContext;
}  // namespace wefta

namespace appshared {

// Whether the session's roles make it a user of the application: it holds at least one role of it
// (duv-ev: of duv-ev itself or of any hosted application).
bool HoldsApplicationRole(Application app, const std::vector<std::string>& sessionGroups);

// How a refused route answers.
enum class GateRefusal { Json, Page, File };

// The JSON failure envelope of a data route: ResultInfo (IsError true, the text as Message), the older
// Result (Status "NOK"), or the create result ({"success": false, "data": null, "message": ...}).
enum class Envelope { ResultInfo, Result, CreateResult };

// The envelope's failure with the text (the output set to JSON).
toolkit::Value FailureEnvelope(wefta::WebContext& k, Envelope envelope, const std::string& text);

struct RouteGate {
  Application App = Application::Portal;
  // Routes open to every request, as "<controller>/<method>" in lower case ("acluser/login"), or
  // "<controller>/" for every route of a controller.
  std::vector<std::string> Open;
  // Routes that answer a file, in the same form: a refusal is 404.
  std::vector<std::string> Files;
  // Data routes whose failures are not ResultInfo, in the same form.
  std::vector<std::string> ResultRoutes;
  std::vector<std::string> CreateResultRoutes;
  // Routes that keep the request's log line when refused (the route writes it whatever the answer); a
  // refusal of any other route writes none, as the routes' own session checks do.
  std::vector<std::string> Logged;
  // The application's answer to a page route it refuses (the redirect to sign-in); called with the
  // request's context, it sets what it needs (output type, redirect).
  std::function<toolkit::Value(wefta::WebContext&)> PageRefusal;
  // The application's answer to a request without a signed-in session, by the refusal form and the
  // envelope the route would take; when null, the refusals above serve.
  std::function<toolkit::Value(wefta::WebContext&, GateRefusal, Envelope)> NoSession;
};

// The route key of the request ("<controller>/<method>", lower case), from the route's settings.
std::string RouteKeyOf(wefta::WebContext& k);

// Whether the route key is on the list (an exact entry, or a "<controller>/" entry above it).
bool ListedRoute(const std::vector<std::string>& list, std::string_view routeKey);

// Answers the request with 404 as for a file that does not exist (the route returns the value).
toolkit::Value AnswerNotFound(wefta::WebContext& k);
// No body beside what the answer already holds (a redirect): the output set to none, the value empty.
toolkit::Value NoOutput(wefta::WebContext& k);

// The gate's decision for one request: nothing lets the route answer; a value is the refusal.
std::optional<toolkit::Value> GateRequest(const RouteGate& gate, wefta::WebContext& k);

// Puts every controller route of the application behind the gate.
void CloseByDefault(wefta::App& app, RouteGate gate);

// The gate of an application with its own sign-in pages (web-cb, rud-ev), over its base controller: open
// are its sign-in page and routes ("acluser/default", "acluser/login", "login/"), sign-out
// ("acluser/logout", "logout/") and the password reset ("acluser/resetpassword", "acluser/confirmreset",
// "acluser/savenewpassword"); a refused page is the redirect to "/acluser/default" (the base's Redirect);
// without a session the base's own lost-session answer (its LoadPage for a page where it has one, else
// its LoadBase) with the route's envelope saying `sessionNotActive`. The caller adds its file routes and
// its routes of other envelopes.
template <class BaseT>
RouteGate SignInPagesGate(Application app, std::shared_ptr<BaseT> base, std::string sessionNotActive) {
  RouteGate gate;
  gate.App = app;
  gate.Open = {"acluser/default",     "acluser/login",           "acluser/logout", "acluser/resetpassword",
               "acluser/confirmreset", "acluser/savenewpassword", "login/",         "logout/"};
  gate.PageRefusal = [base](wefta::WebContext& k) {
    base->Redirect(k, "acluser", "default");
    return NoOutput(k);
  };
  gate.NoSession = [base, sessionNotActive](wefta::WebContext& k, GateRefusal form, Envelope envelope) -> toolkit::Value {
    if (form == GateRefusal::File) return AnswerNotFound(k);
    if constexpr (requires { base->LoadPage(k); }) {
      if (form == GateRefusal::Page) return base->LoadPage(k).Answer;
    }
    base->LoadBase(k);
    return FailureEnvelope(k, envelope, sessionNotActive);
  };
  return gate;
}

}  // namespace appshared
