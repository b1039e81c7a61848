// The page address that the business applications look rights rows up by when a route names no access
// id. Pure function; safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace appshared {

// The request URI (path and query) with blanks trimmed at both ends and "/" + prefix removed wherever
// it forms a whole path segment (followed by "/", "?" or the end); the query is kept as it is. Without
// a prefix nothing is removed: PageAddress("/rud-ev/dashboard/default", "rud-ev") is
// "/dashboard/default", PageAddress("/rud-evx/a", "rud-ev") and PageAddress("/a/b", "") are unchanged.
std::string PageAddress(std::string_view requestURI, std::string_view prefix);

}  // namespace appshared
