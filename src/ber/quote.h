// Quoting of texts for printouts and error messages.
//
// Quote gives the text in double quotes with backslash escapes: \a \b \f \n \r \t \v \\ \" for
// those characters, \xNN for other control bytes, DEL and bytes that are not valid UTF-8, and
// \uNNNN for the non-printing code points U+0080..U+009F; other valid UTF-8 stays as it is.
// Pure function; safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace ber {

std::string Quote(std::string_view text);

}  // namespace ber
