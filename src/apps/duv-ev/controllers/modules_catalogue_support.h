// What the routes of the two global catalogues (module registry, general configuration) share: the
// administrator gate of their writes, the plain reading of a JSON body, the Result envelopes and the
// strict reading of a body parameter. Stateless; safe from any thread.
#pragma once

#include <optional>
#include <string>

#include "apps/duv-ev/controllers/base_controller.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/result.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace duvev::controllers::catalogue {

// Passes for an administrator ("Root" of GetCurrentAccess); otherwise the answer "Access denied" in the
// route's envelope, also when the role cannot be read.
GateResult RequireRoot(const BaseController& b, wefta::WebContext& k, GateAnswer form);

// The body's JSON object as a plain map (keys exactly as sent). What cannot be read gives an empty map
// and, through `err`, the decoder's error.
toolkit::M PlainBody(wefta::WebContext& k, toolkit::Error* err = nullptr);

// Result envelopes: "OK" with the data; "NOK" with the text.
toolkit::Value OkResult(const toolkit::Value& data = {});
toolkit::Value NokResult(const std::string& text);

// The text under the key: nothing when the key is missing or null, the text when it is one; any other
// kind throws, so that the failure guard ends the request.
std::optional<std::string> TextParam(const toolkit::M& body, const std::string& key);

// The list under the key: nothing when the key is missing or null, the list when it is one; any other
// kind throws.
std::optional<toolkit::List> ListParam(const toolkit::M& body, const std::string& key);

}  // namespace duvev::controllers::catalogue
