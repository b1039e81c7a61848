/*
 * Chooses the answer for a request in a fixed order: login first, then exact addresses, then
 * maintenance actions recognised by a word in the URL, then landing addresses, and last the 404
 * page. An answer leaves in one of two ways: redirects, pages and plain refusals go straight to
 * the response with the output type set to none and an empty value returned, while an action's
 * result is returned as text. The two page builders share one HTML frame and escape the paths and
 * names they insert.
 */
#include "webapp/root_route.h"

#include <stdexcept>

#include "toolkit/convert.h"
#include "toolkit/json.h"
#include "webapp/portal_services.h"
#include "wefta/app.h"
#include "wefta/template_escape.h"

namespace webapp {

namespace {

// The redirect is the complete answer, so the output type none and the empty value leave nothing
// further to render.
toolkit::Value RedirectTo(wefta::WebContext& k, const std::string& location) {
  k.Redirect(location, 307);
  k.Config.OutputType = wefta::OutputNone;
  return toolkit::Value();
}

// A request for "/x/y?z=1" goes to the sign-in page with a message that ends in "/x/y".
toolkit::Value RefuseAsWithoutLogin(wefta::WebContext& k) {
  return RedirectTo(k, "/main/auth/login" + GetUnauthorizedMessageAsQueryString(k));
}

// An entry the portal has not set is answered with 404 here, which keeps an empty function from
// being called.
toolkit::Value RunAction(wefta::WebContext& k, const MaintenanceAction& action) {
  if (!action) {
    k.Config.OutputType = wefta::OutputNone;
    k.Writer->Headers().Set("Content-Type", "text/plain; charset=utf-8");
    k.Writer->WriteHeader(404);
    k.Writer->Write("404 Page not found\n");
    return toolkit::Value();
  }
  // Set before the call, so an action that changes the output type itself has the last word.
  k.Config.OutputType = wefta::OutputHTML;
  auto [result, err] = action(k);
  (void)err;  // the action's error is not reported; its result (none on failure) is
  return toolkit::Value(toolkit::JsonStringIndent(result, " "));
}

// The path of a URL, without its query.
std::string PathOf(const std::string& url) { return url.substr(0, url.find('?')); }

// The sign-in addresses an application's sign-out and session gate send the browser to without the
// application's name ("/login/default", "/acluser/default"): the portal's sign-in page takes them, with
// no refusal to warn of (the person asked for no page there).
bool IsSignInAddress(const std::string& url) {
  const std::string path = wefta::ToLower(PathOf(url));
  return path == "/login/default" || path == "/acluser/default";
}

// The registered application whose name is the first segment of the path, or "".
std::string ApplicationOfPath(const std::string& path) {
  if (path.size() < 2 || path[0] != '/') return std::string();
  size_t end = path.find('/', 1);
  // For "/web-cb/x" the second slash is at 7, so 6 characters from position 1 give "web-cb";
  // without a second slash the rest of the path is taken.
  std::string first = path.substr(1, end == std::string::npos ? std::string::npos : end - 1);
  return wefta::Apps().count(first) ? first : std::string();
}

// Inserts its three arguments as they are, so callers must escape any outside text before passing
// it.
std::string Page(const std::string& title, const std::string& id, const std::string& body) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<title>PXQ \u2013 " + title + "</title>\n<link rel=\"icon\" href=\"data:,\">\n"
         "<link rel=\"stylesheet\" href=\"/main/static/css/portal.css\">\n</head>\n<body class=\"page\">\n"
         "<main id=\"content\" class=\"content\">\n<section class=\"panel\" id=\"" + id + "\">\n" + body +
         "<p><a class=\"button button-primary\" href=\"/main/dashboard/index\">Back to my applications</a></p>\n"
         "</section>\n</main>\n</body>\n</html>\n";
}

// The content type is set before the status is written, and the body follows both; keep this order
// when adding headers.
void WritePage(wefta::WebContext& k, int status, const std::string& html) {
  k.Config.OutputType = wefta::OutputNone;
  k.Writer->Headers().Set("Content-Type", "text/html; charset=utf-8");
  k.Writer->WriteHeader(status);
  k.Writer->Write(html);
}

}  // namespace

std::string NotFoundPage(const std::string& url) {
  const std::string path = PathOf(url);
  const std::string app = ApplicationOfPath(path);
  std::string explain = app.empty()
                            ? "No page of this server has this address."
                            : "The application " + wefta::tmpl::HtmlEscape(app) + " has no page at this address.";
  return Page("Page not found", "not-found",
              "<h1>Page not found</h1>\n<p>There is no page at <code>" + wefta::tmpl::HtmlEscape(path) +
                  "</code>.</p>\n<p class=\"hint\">" + explain + "</p>\n");
}

std::string NotBuiltYetPage(const std::string& name) {
  std::string n = wefta::tmpl::HtmlEscape(name);
  return Page(n, "not-built-yet",
              "<h1>" + n + "</h1>\n<p>The pages of " + n +
                  " are still being built: its landing page is not available yet.</p>\n"
                  "<p class=\"hint\">Its administration (access, roles and users) is open to its administrators "
                  "already.</p>\n");
}

toolkit::Value RootHandler(const toolkit::M& portalConfig, wefta::WebContext& k) {
  std::string landing = portalConfig.GetString("landingpage");
  // The empty text is the default, so a session without "sessionid" counts as no login.
  bool login = !toolkit::ToString(k.Session("sessionid", toolkit::Value(""))).empty();
  std::string url = k.Request ? k.Request->URL : std::string();
  if (!login) {
    if (url == "/" || IsSignInAddress(url)) return RedirectTo(k, "/main/auth/login");
    return RefuseAsWithoutLogin(k);
  }
  if (url == "/") return RedirectTo(k, landing);
  if (url == "/duv-ev") {
    toolkit::Value target = k.Session("redirect");
    // A value that is not a text raises an exception, so no redirect with an unusable address is
    // sent.
    if (!target.IsString()) throw std::runtime_error("the session value \"redirect\" is not a text");
    return RedirectTo(k, target.Str());
  }
  std::string lower = wefta::ToLower(url);
  const PortalServices& portal = Portal();
  // The search covers the lower-cased URL with its query. "getrest" takes precedence: a URL that
  // contains both words runs GetRest, and `clear` stays false.
  bool getRest = lower.find("getrest") != std::string::npos;
  bool clear = !getRest && lower.find("clearduplicateinitiative") != std::string::npos;
  if (getRest || clear) {
    // A check that is not set refuses just like one that answers false, so the actions stay closed
    // until the portal has filled its table.
    if (!portal.IsSessionActive || !portal.IsSessionActive(k)) return RefuseAsWithoutLogin(k);
    if (getRest) return RunAction(k, portal.GetRest);
    // Tested before the administrator check, so a GET is answered 405 whoever sends it, and
    // following a link cannot start the deletion.
    if (k.Request->Method != "POST") {
      k.Config.OutputType = wefta::OutputNone;
      k.Writer->Headers().Set("Allow", "POST");
      k.Writer->Headers().Set("Content-Type", "text/plain; charset=utf-8");
      k.Writer->WriteHeader(405);
      k.Writer->Write("405 Method Not Allowed\n");
      return toolkit::Value();
    }
    if (!portal.IsAdministrator || !portal.IsAdministrator(k)) return RefuseAsWithoutLogin(k);
    return RunAction(k, portal.ClearDuplicateInitiative);
  }
  // Any other address with a login: the landing address of an application whose pages are not there
  // yet says so; no page answers the rest.
  if (portal.LandingApplicationName) {
    std::string name = portal.LandingApplicationName(url);
    // An empty name means that the URL is no landing address, and the request falls through to the
    // 404 page.
    if (!name.empty()) {
      WritePage(k, 200, NotBuiltYetPage(name));
      return toolkit::Value();
    }
  }
  WritePage(k, 404, NotFoundPage(url));
  return toolkit::Value();
}

}  // namespace webapp
