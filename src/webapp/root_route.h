// The root route: answers every path that no application, static folder or global route takes.
//
// With a login in the framework session ("sessionid" not empty): "/" goes to the portal's landing page,
// "/duv-ev" to the address the session keeps under "redirect", a URL naming "getrest" or
// "clearduplicateinitiative" runs that maintenance action of the portal and answers its result as
// indented JSON; the landing address of an application of this server (PortalServices'
// LandingApplicationName) that no route serves yet is answered 200 with NotBuiltYetPage; any other URL
// is answered 404 with NotFoundPage. The maintenance actions need an active
// access-control session (and, for the one that deletes records, an administrator and a POST); without
// them they are refused like a page without a login. Without a login: "/" and the sign-in addresses
// that the applications' sign-out and session gate send to without their name ("/login/default",
// "/acluser/default", any letter case, any query) go to "/main/auth/login", any other URL to the same
// page with the "NotAllowed" message naming the path. Redirects use 307.
#pragma once

#include "toolkit/m.h"
#include "toolkit/value.h"
#include "wefta/web_context.h"

namespace webapp {

toolkit::Value RootHandler(const toolkit::M& portalConfig, wefta::WebContext& k);

// The HTML page of an address no route serves: names the path (escaped) and, when its first segment is
// a registered application, says that this application has no page there yet; links the landing page.
std::string NotFoundPage(const std::string& url);
// The HTML page of an application's landing address that no route serves yet: names the application
// (escaped) and says its pages are still being built.
std::string NotBuiltYetPage(const std::string& name);

}  // namespace webapp
