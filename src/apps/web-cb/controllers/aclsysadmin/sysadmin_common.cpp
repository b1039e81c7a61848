/*
 * Ties the shared administration helpers to web-cb. The gate receives this application's session
 * and administrator checks, and the reach tests compare a role id, an item's applications or a
 * user's groups with the WebCb application.
 */
#include "apps/web-cb/controllers/aclsysadmin/sysadmin_common.h"

#include <algorithm>

#include "apps/shared/role_application.h"

namespace webcb::controllers::sysadmin {

std::optional<toolkit::Value> AdminGate(const BaseController& base, wefta::WebContext& k, Refusal form) {
  // The lambdas hold base by reference, so the rule must not outlive this call.
  const appshared::sysadmin::AdminRule rule{
      [&base](wefta::WebContext& c) { return static_cast<bool>(base.LoadBaseAjaxServ(c)); },
      [&base](wefta::WebContext& c) { return base.IsAdministrator(c); }, kSessionNotActive};
  return appshared::sysadmin::AdminGate(rule, k, form);
}

bool IsOwnRole(const std::string& id) { return appshared::RoleBelongsTo(id, appshared::Application::WebCb); }

// Needs one exact element: {"other", "web-cb"} passes, while {"web-cb2"} and an empty list fail.
bool IsOwnItem(const std::vector<std::string>& applications) {
  const std::string_view own = appshared::ApplicationName(appshared::Application::WebCb);
  return std::find(applications.begin(), applications.end(), own) != applications.end();
}

bool ManagesUser(const std::vector<std::string>& groups) {
  return appshared::RoleScope::Whole(appshared::Application::WebCb).ManagesAccount(groups);
}

}  // namespace webcb::controllers::sysadmin
