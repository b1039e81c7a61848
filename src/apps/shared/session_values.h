// Reading the framework session values the business applications' base controllers rely on. A value
// that is missing, or holds another type than expected, counts as missing. Safe from any thread that
// holds the request's context.
#pragma once

#include <string>
#include <vector>

namespace wefta {
class WebContext;
}

namespace appshared {

// A session text; "" when missing or of another type.
std::string SessionText(wefta::WebContext& k, const std::string& key);

// A session list of texts ("group": the role ids); empty when missing, not a list, or holding anything
// but texts.
std::vector<std::string> SessionTexts(wefta::WebContext& k, const std::string& key);

}  // namespace appshared
