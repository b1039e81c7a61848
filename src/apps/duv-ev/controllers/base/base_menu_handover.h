// The hand-over text of the application menu: what a hand-over link into the internal group-productivity
// application carries, sealed under the session's access key. Internal to the controllers library.
//
// The text is three fields joined by "#quenmar#": the login id; the menu, one item per entry in menu
// order joined by "|", an item being the entry's "_id", "title", url and "icon" joined by ";", where the
// url is "/duv-ev" followed by the entry's "url" (the "Back To Home" entry, whose "_id" contains
// "SS_BACK_TO_HOME", keeps "/"); and the application's name. The receiving applications read this
// format; it is kept exactly.
#pragma once

#include <string>
#include <vector>

#include "toolkit/m.h"

namespace duvev::controllers::detail {

std::string HandOverText(const std::string& loginID, const std::vector<toolkit::M>& menu,
                         const std::string& appName);

}  // namespace duvev::controllers::detail
