/*
 * Supplies the settings map read from a file and the query string that a refusal appends to the
 * sign-in address.
 */
#include "webapp/portal_services.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

namespace webapp {

toolkit::M ReadPortalConfig(const std::string& path) {
  toolkit::M m;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cout << "Unable to read configuration " << path << ": " << std::strerror(errno) << std::endl;
    return m;
  }
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    m.Set(line.substr(0, eq), toolkit::Value(line.substr(eq + 1)));
  }
  // Runs after the loop, so a value from the file wins; the default is a number, while values from
  // the file are texts.
  if (!m.Has("dbtimeout")) m.Set("dbtimeout", toolkit::Value(10));
  return m;
}

std::string GetUnauthorizedMessageAsQueryString(wefta::WebContext& k) {
  std::string url = k.Request ? k.Request->URL : std::string();
  // "/a?b=1" is cut to "/a"; without a "?" find gives npos and the whole URL stays.
  return "?NotAllowed=You don't have permission to access requested page " + url.substr(0, url.find('?'));
}

}  // namespace webapp
