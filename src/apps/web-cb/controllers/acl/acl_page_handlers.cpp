// The configuration page, the cipher tool's pages and its two data routes.
#include "apps/web-cb/controllers/acl/acl_page_handlers.h"

#include <string>
#include <utility>
#include <vector>

#include "apps/shared/avoid_panic.h"
#include "apps/web-cb/helper/cipher.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

namespace aclpage {
// The body of the cipher routes.
struct CipherText {
  std::string Text;
};
PXQ_RECORD(controllers, CipherText, (Text))
}  // namespace aclpage

namespace {

using toolkit::M;
using toolkit::Value;

// The view-data name of each access id, in the order the rights are read.
struct ConfigSection {
  const char* accessID;
  const char* name;
  bool onToolPages;  // also read on the cipher tool's pages
};
constexpr ConfigSection kConfigSections[] = {
    {"APPCONFIG", "Configuration", true},
    {"CONFIGUSER", "ConfigUser", true},
    {"CONFIGROLE", "ConfigRole", true},
    {"APPLICATIONAUDITTRAIL", "ApplicationAuditTrail", true},
    {"USERAUDITTRAIL", "UserAuditTrail", true},
    {"SCORECARD", "Scorecard", false},
    {"INITIATIVE", "Initiative", true},
    {"APPLICATIONUSAGEDETAILS", "ApplicationUsageDetails", false},
};

// The include files of every page of the controller, then the page's own.
const std::vector<std::string> kStandardIncludes = {"shared/sidebar.html", "shared/initiative_summary.html",
                                                    "shared/initiative_chart.html", "shared/metric_upload.html",
                                                    "dashboard/initiative.html"};
const std::vector<std::string> kConfigurationIncludes = {
    "acl/user_management.html",    "acl/role_management.html", "acl/menu_management.html",
    "acl/user_loginactivity.html", "acl/user_audittrail.html", "acl/app_usagedetails.html"};
const std::vector<std::string> kEncodeDecodeIncludes = {"acl/encrypt.html", "acl/decrypt.html"};

// One page of the controller: the gate, the audit entry, the rights, the layout and include files.
Value ConfigPage(BaseController& base, wefta::WebContext& k, const char* action, bool toolPage, const char* layout,
           const std::vector<std::string>& ownIncludes) {
  return appshared::AvoidPanic([&]() -> Value {
    auto guard = base.LoadBase(k);
    if (!guard) return guard.Answer;
    base.PageAction(k, "Configuration", action);
    M data;
    for (const ConfigSection& p : kConfigSections) {
      if (toolPage && !p.onToolPages) continue;
      M rights = base.GetAccess(k, p.accessID);
      data.Set(p.name, rights.IsNil() ? Value() : Value(rights));
    }
    k.Config.LayoutTemplate = layout;
    std::vector<std::string> includes = kStandardIncludes;
    includes.insert(includes.end(), ownIncludes.begin(), ownIncludes.end());
    k.Config.IncludeFiles = std::move(includes);
    k.Config.OutputType = wefta::OutputTemplate;
    return Value(data);
  });
}

// A cipher route: the session gate, the APPCONFIG read right, then the text sealed or opened.
template <class Cipher>
Value CipherTextRoute(BaseController& base, wefta::WebContext& k, Cipher cipher) {
  return appshared::AvoidPanic([&]() -> Value {
    k.Config.OutputType = wefta::OutputJson;
    auto guard = base.LoadBaseAjaxServ(k);
    if (!guard) return guard.Answer;
    auto gate = base.RequireRight(k, "APPCONFIG", Right::Read);
    if (!gate) return gate.Answer;
    aclpage::CipherText payload;
    (void)k.GetPayload(&payload);  // an unreadable body counts as the empty text
    auto [out, err] = cipher(payload.Text);
    if (err) return Value(base.ErrorResultInfo(err.Text()));
    return Value(base.SetResultInfo(false, "", Value(out)));
  });
}

}  // namespace

Value AclPageHandlers::Default(wefta::WebContext& k) {
  return ConfigPage(*Base, k, "Open Configuration Page", false, "_layout-v2.html", kConfigurationIncludes);
}

Value AclPageHandlers::EncodeDecode(wefta::WebContext& k) {
  return ConfigPage(*Base, k, "Open Encode - Decode Page", true, "_layout-v3.html", kEncodeDecodeIncludes);
}

Value AclPageHandlers::Encrypt(wefta::WebContext& k) {
  return ConfigPage(*Base, k, "Open Encypt Page", true, "_layout-v2.html", {});
}

// The single decrypt page writes the encrypt page's audit text, as the reports know it.
Value AclPageHandlers::Decrypt(wefta::WebContext& k) {
  return ConfigPage(*Base, k, "Open Encypt Page", true, "_layout-v2.html", {});
}

Value AclPageHandlers::DoEncrypt(wefta::WebContext& k) {
  return CipherTextRoute(*Base, k, [](const std::string& text) { return helper::Encode(text); });
}

Value AclPageHandlers::DoDecrypt(wefta::WebContext& k) {
  return CipherTextRoute(*Base, k, [](const std::string& text) { return helper::Decode(text); });
}

}  // namespace webcb::controllers
