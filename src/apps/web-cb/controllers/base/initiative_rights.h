// The session's rights on initiatives, as the routes that list initiatives by them (the dashboard's
// panel, the search) read them first: a failed read refuses the request with one answer.
#pragma once

#include <optional>

#include "apps/web-cb/controllers/base/base_controller.h"
#include "apps/web-cb/models/access.h"
#include "toolkit/value.h"

namespace webcb::controllers {

// The failure answer's text when the rights cannot be read.
inline constexpr const char* kInitiativeRightsUnread = "The rights on initiatives could not be read";

// The merged rights of the session's roles for the access id "INITIATIVE". None when they cannot be
// read; `refusal` then holds the failure answer (a ResultInfo with kInitiativeRightsUnread).
std::optional<AccessibilityModel> ReadInitiativeRights(const BaseController& base, wefta::WebContext& k,
                                                       toolkit::Value* refusal);

}  // namespace webcb::controllers
