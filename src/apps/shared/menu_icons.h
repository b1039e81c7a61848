// The icon classes of the business applications' menu entries. Pure function; safe from any thread.
#pragma once

#include <string>

namespace appshared {

// The icon class of a menu title: the title without blanks, in lower case, looked up in the menus' icon
// table ("Scorecard & Initiatives" gives "fa fa-area-chart", "Logout" "fa fa-sign-out"); any other
// title gives "fa fa-file-text-o".
std::string GetMenuIcon(const std::string& title);

}  // namespace appshared
