// Content-type detection from a body's first bytes (at most 512 are looked at), by the MIME sniffing
// rules HTTP servers commonly apply: HTML and XML signatures, common image, audio, video, font and
// archive signatures, then "text/plain; charset=utf-8" for text and "application/octet-stream" for
// binary data.
#pragma once

#include <string>
#include <string_view>

namespace wefta {

std::string DetectContentType(std::string_view data);
// The same as a constant text (no copy: the answer's head appends it as it is).
std::string_view DetectedContentType(std::string_view data);

// The content type of a file name's extension (".css" gives "text/css; charset=utf-8"); empty when the
// extension is unknown.
std::string TypeByExtension(std::string_view fileName);

}  // namespace wefta
