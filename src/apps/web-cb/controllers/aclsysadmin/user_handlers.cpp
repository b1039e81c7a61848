// The system administration's user routes: save, delete and the reset mail.
#include <string>
#include <vector>

#include "apps/shared/acl_versions.h"
#include "apps/shared/avoid_panic.h"
#include "apps/shared/sysadmin_saves.h"
#include "apps/web-cb/controllers/aclsysadmin/acl_sys_admin_controller.h"
#include "apps/web-cb/controllers/aclsysadmin/sysadmin_common.h"
#include "apps/web-cb/controllers/acluser/password_handlers.h"
#include "toolkit/m.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

Value AclSysAdminController::SaveDataUser(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    // The gate runs before the payload is read, so a refused caller's body is never looked at.
    if (auto refused = sysadmin::AdminGate(*Base, k, sysadmin::Refusal::ResultInfo)) return *refused;
    // Starts out as an error answer and is handed to ReadPayload by address, so it can be returned
    // as it stands when reading fails.
    ResultInfo ri = Base->ErrorResultInfo("Save data user");
    M body;
    if (!sysadmin::ReadPayload(k, &body, &ri)) return Value(ri);
    // An existing user keeps what the payload does not carry (names, country, grants, login type...).
    return appshared::sysadmin::SaveDataUserAnswer<appshared::AclV2>(
        body, ri, Base->AclCtx ? Base->AclCtx->Connection : nullptr, {appshared::Application::WebCb, true});
  });
}

Value AclSysAdminController::DeleteDataUser(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    if (auto refused = sysadmin::AdminGate(*Base, k, sysadmin::Refusal::ResultInfo)) return *refused;
    constexpr sysadmin::DeleteRoute kRoute{"userid", "Delete data user", "delete user found : ", "User ID not found"};
    // DeleteByID supplies the id; the callback adds the application, which keeps the deletion tied
    // to WebCb whatever id is posted.
    return sysadmin::DeleteByID(k, kRoute, [](const std::string& id) {
      return appshared::sysadmin::DeleteUserOf<appshared::AclV2>(appshared::Application::WebCb, id);
    });
  });
}

Value AclSysAdminController::ResetPasswordByAdmin(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    // This route asks for the Reset form of refusal, where the save and delete routes above ask
    // for ResultInfo.
    if (auto refused = sysadmin::AdminGate(*Base, k, sysadmin::Refusal::Reset)) return *refused;
    // The mail routine is told what kind of caller it serves, so Administrator may be passed only
    // after the gate has let the request through.
    return MailPasswordReset(*Base, k, ResetCaller::Administrator);
  });
}

}  // namespace webcb::controllers
