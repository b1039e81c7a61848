// The legacy login against "SysUsers" and "SysRoles", and its logout (the rules shared with rud-ev).
#include "apps/shared/avoid_panic.h"
#include "apps/shared/legacy_login.h"
#include "apps/web-cb/controllers/acluser/acl_user_controller.h"
#include "apps/web-cb/controllers/login/login_controller.h"
#include "apps/web-cb/controllers/logout/logout_controller.h"
#include "apps/web-cb/models/masters.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

using toolkit::Value;

Value LoginController::Default(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    k.Config.NoLog = true;
    k.Config.OutputType = wefta::OutputTemplate;
    k.Config.LayoutTemplate.clear();
    return Value(std::string());
  });
}

Value LoginController::Do(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    return appshared::LegacyLogin<webcb::SysUserModel, webcb::SysRolesModel>(*Base, k,
                                                                            appshared::UndecodedLoginBody::Refuse);
  });
}

Value LogoutController::Do(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value { return appshared::LegacyLogout(*Base, k); });
}

}  // namespace webcb::controllers
