// The configuration page.
#include "apps/rud-ev/controllers/acl/acl_page_handlers.h"

#include "apps/rud-ev/controllers/base/page_frame.h"
#include <string>

#include "toolkit/m.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace {

// The sections' rights records, read in this order, and the include files, in this order.
const PageFrame kConfigurationPage{
    .Module = "Configuration",
    .Text = "Open Configuration Page",
    .Access = {{"RBMetricValidation", "RBMETRICVALIDATION"},
               {"RBScorecard", "RBSCORECARD"},
               {"RBCountrySnapshot", "RBCOUNTRYSNAPSHOT"},
               {"RBGlobalCapabilityRolout", "RBGLOBALCAPABILITYROLOUT"},
               {"RBMetricAnalysis", "RBMETRICANALYSIS"},
               {"RBMap", "RBMAP"},
               {"RBConf", "RBCONF"},
               {"ConfigUser", "RBCONFIGUSER"},
               {"ConfigRole", "RBCONFIGROLE"},
               {"ApplicationAuditTrail", "RBAPPLICATIONAUDITTRAIL"},
               {"UserAuditTrail", "RBUSERAUDITTRAIL"},
               {"RBUserManagement", "RBUSERMANAGEMENT"},
               {"RBUserManagement2", "RBUSERMANAGEMENT2"}},
    .Layout = "_layout-dedicated.html",
    .Includes = {"notification.html", "acl/user_management.html", "acl/role_management.html",
                 "acl/menu_management.html", "acl/user_loginactivity.html", "acl/user_audittrail.html",
                 "acl/app_usagedetails.html"},
    .Missing = appshared::MissingRights::Nil,
};

}  // namespace

toolkit::Value AclPageHandlers::Default(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> toolkit::Value {
    toolkit::Value page = RenderPage(*Base, k, kConfigurationPage, [&](toolkit::M& data) {
      data.Set("PageTitle", "Configuration");
      Base->SetInternalApps(k, data);
    });
    // A failure the frame's guard caught (reported there) leaves the template output without data: the
    // answer is an empty page rather than the page's frame without its data.
    if (page.IsNil() && k.Config.OutputType == wefta::OutputTemplate) {
      k.Config.OutputType = wefta::OutputHTML;
      return toolkit::Value(std::string());
    }
    return page;
  });
}

}  // namespace rudev::controllers
