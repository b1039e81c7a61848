// The menu of a rud-ev session as the top bar and the dashboard's landing route both build it: the
// session's top-level entries of rud-ev with their icons, "Back To Home" first for a user of several
// applications, the productivity entries dropped unless the login lets the user open the internal
// productivity application, and then given its sealed hand-over link (the last internal application of
// the session deciding).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "toolkit/error.h"
#include "toolkit/m.h"

namespace wefta {
class WebContext;
}

namespace rudev::controllers {

class BaseController;

// The session's menu; the menu read's error (its text is the caller's answer). A key that cannot seal
// leaves the hand-over links ending in "?Key=" and writes one log line naming the failure, never the
// key or the text. Session flags of another kind than the login writes count as false, as the top bar
// has always read them.
std::pair<std::vector<toolkit::M>, toolkit::Error> SessionMenu(const BaseController& base, wefta::WebContext& k);

}  // namespace rudev::controllers
