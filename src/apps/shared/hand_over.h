// The hand-over links of an application's top menu into the internal group-productivity application:
// the text such a link carries (sealed under the session's access key) and the setting of the links on
// the menu's productivity entries. The receiving applications read this format; it is kept exactly.
//
// The text is three fields joined by "#quenmar#": the login id; the menu, one item per entry in menu
// order joined by "|", an item being the entry's "_id", "title", url and "icon" joined by ";", where the
// url is urlPrefix followed by the entry's "url" (an entry whose "_id" contains "SS_BACK_TO_HOME" keeps
// "/"); and the closing name (the application's).
//
// Threads: free functions without state; any thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "toolkit/m.h"

namespace appshared {

// The menu entries that receive a hand-over link: those whose "_id" contains this text (case-sensitive).
inline constexpr const char* kHandOverMark = "GROUPPRODUCTIVITY";

std::string HandOverText(const std::string& loginID, const std::vector<toolkit::M>& menu,
                         const std::string& urlPrefix, const std::string& closing);

// An internal application a link leads to: its base address and its landing page's path.
struct HandOverTarget {
  std::string Host;
  std::string LandingURL;
};

// For each target in turn (so the last one wins) sets on every productivity entry "internalapp" true and
// "url" and "landingurl" to Host + LandingURL + "?Key=" + sealed.
void SetHandOverLinks(std::vector<toolkit::M>& menu, const std::vector<HandOverTarget>& targets,
                      const std::string& sealed);

}  // namespace appshared
