// The legacy login against "SysUsers" and "SysRoles", its logout, and the overview page.
#include "apps/rud-ev/controllers/base/page_frame.h"
#include "apps/rud-ev/controllers/login/login_controller.h"
#include "apps/rud-ev/controllers/logout/logout_controller.h"
#include "apps/rud-ev/controllers/overview/overview_controller.h"
#include "apps/rud-ev/models/access.h"
#include "apps/shared/legacy_login.h"
#include "toolkit/m.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

using toolkit::M;
using toolkit::Value;

namespace {

// The partials the overview template pulls in, kept apart from the handler as one constant.
// Requests on several threads read it at once, so anything that varies per request belongs in
// `k.Config` or the view data.
const PageFrame kOverviewPage{
    .Includes = {"overview/staticpage.html", "dashboard/search.html", "dashboard/initiativeTab.html",
                 "dashboard/scorecard.html", "dashboard/scorecard_bm.html", "dashboard/summarychart.html",
                 "dashboard/detailbusinessdriver.html", "dashboard/task.html", "dashboard/content.html",
                 "dashboard/initiative.html", "dashboard/supportingEnablers.html", "dashboard/modalinitiative.html",
                 "dashboard/modalclone.html", "dashboard/summarybusinessdriver.html", "metric-upload.html",
                 "clarity-upload.html"}};

}  // namespace

// The empty string returned is the view data, since the template needs none; the guard of
// AvoidPanic covers the whole body, as in the other handlers here.
Value LoginController::Default(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    k.Config.NoLog = true;
    k.Config.OutputType = wefta::OutputTemplate;
    // With no layout named, the template's own output is the whole page.
    k.Config.LayoutTemplate.clear();
    return Value(std::string());
  });
}

// The two model types tie the shared login to this application's users and roles. The last
// argument picks how a partly decoded body is treated, so changing it changes who gets an answer
// with a session.
Value LoginController::Do(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    return appshared::LegacyLogin<rudev::SysUserModel, rudev::SysRolesModel>(
        *Base, k, appshared::UndecodedLoginBody::LogInWithMessage);
  });
}

Value LogoutController::Do(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value { return appshared::LegacyLogout(*Base, k); });
}

Value OverviewController::Default(wefta::WebContext& k) {
  return RenderPage(*Base, k, kOverviewPage, [&](M& data) {
    k.Config.NoLog = true;
    data.Set("PageTitle", "Overview");
    // The page reads no rights rows, so every flag stays false.
    data.Set("Previlege", Value(BaseController::BuildPrevilege({})));
  });
}

}  // namespace rudev::controllers
