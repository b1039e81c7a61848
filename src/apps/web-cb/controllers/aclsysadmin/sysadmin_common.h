// What web-cb's system administration's routes share: the shared routes' helpers
// (apps/shared/sysadmin_routes.h) with web-cb's session gate and administrator rule, and the reach of
// the administration over web-cb's own records.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "apps/shared/sysadmin_routes.h"
#include "apps/web-cb/controllers/base/base_controller.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace webcb::controllers::sysadmin {

using appshared::sysadmin::DeleteByID;
using appshared::sysadmin::FoundListAnswer;
using appshared::sysadmin::DeleteRoute;
using appshared::sysadmin::kAccessDenied;
using appshared::sysadmin::Classify;
using appshared::sysadmin::CommaPieces;
using appshared::sysadmin::ListAnswer;
using appshared::sysadmin::ListOfTexts;
using appshared::sysadmin::OtherApplicationMessage;
using appshared::sysadmin::OwnAccountsAnswer;
using appshared::sysadmin::OwnRolesAnswer;
using appshared::sysadmin::OwnSessionsAnswer;
using appshared::sysadmin::ReadPayload;
using appshared::sysadmin::Refusal;
using appshared::sysadmin::Stored;
using appshared::sysadmin::Text;

// appshared::sysadmin::AdminGate with web-cb's data gate (LoadBaseAjaxServ) and administrator rule.
std::optional<toolkit::Value> AdminGate(const BaseController& base, wefta::WebContext& k, Refusal form);

// The records of the access control this administration reaches: web-cb's own. Roles are web-cb's
// (appshared::RoleBelongsTo), menu items those whose applications hold "web-cb", users those holding a
// web-cb role; a user's password, removal and details only when every group of it is web-cb's.
bool IsOwnRole(const std::string& id);
bool IsOwnItem(const std::vector<std::string>& applications);
bool ManagesUser(const std::vector<std::string>& groups);

}  // namespace webcb::controllers::sysadmin
