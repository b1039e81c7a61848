// Serving a folder's files: the request path with the route's prefix removed names a file below the
// folder. Content type by extension (sniffed when the extension is unknown), Last-Modified with
// conditional requests (If-Modified-Since, If-Unmodified-Since) and single byte ranges (Range, If-Range).
// A path with a ".." segment is refused, a file whose real location lies outside the folder (through a
// symbolic link) is not found, and a folder answers its index.html or "not found", never a listing.
#pragma once

#include <string>

#include "wefta/http.h"

namespace wefta {

// The handler for the folder under the route prefix (ending with "/"). `folder` must exist.
HttpHandler StaticFileHandler(const std::string& prefix, const std::string& folder);

}  // namespace wefta
