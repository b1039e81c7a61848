#include "webapp/root_route.h"

#include <stdexcept>

#include "toolkit/convert.h"
#include "toolkit/json.h"
#include "webapp/portal_services.h"

namespace webapp {

namespace {

toolkit::Value RedirectTo(wefta::WebContext& k, const std::string& location) {
  k.Redirect(location, 307);
  k.Config.OutputType = wefta::OutputNone;
  return toolkit::Value();
}

toolkit::Value RefuseAsWithoutLogin(wefta::WebContext& k) {
  return RedirectTo(k, "/main/auth/login" + GetUnauthorizedMessageAsQueryString(k));
}

toolkit::Value RunAction(wefta::WebContext& k, const MaintenanceAction& action) {
  if (!action) {
    k.Config.OutputType = wefta::OutputNone;
    k.Writer->Headers().Set("Content-Type", "text/plain; charset=utf-8");
    k.Writer->WriteHeader(404);
    k.Writer->Write("404 Page not found\n");
    return toolkit::Value();
  }
  k.Config.OutputType = wefta::OutputHTML;
  auto [result, err] = action(k);
  (void)err;  // the action's error is not reported; its result (none on failure) is
  return toolkit::Value(toolkit::JsonStringIndent(result, " "));
}

}  // namespace

toolkit::Value RootHandler(const toolkit::M& portalConfig, wefta::WebContext& k) {
  std::string landing = portalConfig.GetString("landingpage");
  bool login = !toolkit::ToString(k.Session("sessionid", toolkit::Value(""))).empty();
  std::string url = k.Request ? k.Request->URL : std::string();
  if (!login) {
    if (url == "/") return RedirectTo(k, "/main/auth/login");
    return RefuseAsWithoutLogin(k);
  }
  if (url == "/") return RedirectTo(k, landing);
  if (url == "/duv-ev") {
    toolkit::Value target = k.Session("redirect");
    if (!target.IsString()) throw std::runtime_error("the session value \"redirect\" is not a text");
    return RedirectTo(k, target.Str());
  }
  std::string lower = wefta::ToLower(url);
  const PortalServices& portal = Portal();
  bool getRest = lower.find("getrest") != std::string::npos;
  bool clear = !getRest && lower.find("clearduplicateinitiative") != std::string::npos;
  if (getRest || clear) {
    if (!portal.IsSessionActive || !portal.IsSessionActive(k)) return RefuseAsWithoutLogin(k);
    if (getRest) return RunAction(k, portal.GetRest);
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
  k.Config.OutputType = wefta::OutputNone;
  return toolkit::Value();
}

}  // namespace webapp
