// The access page, the menu feeds, logout and the page-key tools of AclController, and its helpers.
#include <cctype>
#include <iostream>

#include "acl/v2/acl.h"
#include "apps/duv-ev/controllers/access/acl_access_handlers.h"
#include "apps/duv-ev/controllers/access/acl_access_support.h"
#include "apps/duv-ev/controllers/base/session_values.h"
#include "apps/duv-ev/helper/string_cipher.h"
#include "apps/duv-ev/models/application.h"
#include "apps/duv-ev/models/modules.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "toolkit/m.h"
#include "toolkit/result.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace aclpage {
// The payload of GetMenu: the plain id of the application whose pages are linked.
struct MenuKeyPayload {
  std::string Key;
};
PXQ_RECORD(controllers, MenuKeyPayload, (Key))
// The payload of the page-key tools.
struct CipherTextPayload {
  std::string Text;
};
PXQ_RECORD(controllers, CipherTextPayload, (Text))
}  // namespace aclpage

namespace {

constexpr const char* kPortalSignOut = "/main/auth/dologout?Key=DONE";

using toolkit::M;
using toolkit::Value;

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A menu node with exactly the six keys of the menu feeds.
M MenuNode(const std::string& id, const std::string& title, const std::string& url, int64_t index) {
  return M{{"_id", id}, {"title", title}, {"icon", ""}, {"url", url}, {"index", index},
           {"submenu", Value(toolkit::List())}};
}

// Whether an opened text is a page key's content: 24 hexadecimal digits, "#" and a path.
bool IsPageKeyText(const std::string& text) {
  if (text.size() < 26 || text[24] != '#') return false;
  for (size_t i = 0; i < 24; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

}  // namespace

Value AclAccessHandlers::Default(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    M data;
    // Page data key and the access id of its section, in the page's order.
    static const std::pair<const char*, const char*> kSections[] = {
        {"Configuration", "CONFIGURATION"},
        {"ConfigUser", "USERMANAGEMENT"},
        {"ConfigRole", "ROLEMANAGEMENT"},
        {"ApplicationAuditTrail", "APPLICATIONAUDITTRAIL"},
        {"ApplicationUsageDetails", "APPLICATIONUSAGEDETAIL"},
        {"UserAuditTrail", "USERAUDITTRAIL"},
        {"Scorecard", "SCORECARD"},
        {"Initiative", "INITIATIVE"},
    };
    for (const auto& [name, accessID] : kSections) {
      M rights = Base->GetAccess(k, accessID);
      data.Set(name, rights.IsNil() ? Value() : Value(rights));
    }
    // The application the page administers, named in its heading: a hosted one by the name the portal
    // lists, duv-ev itself without a page key.
    const std::string key = Base->PageKey(k).value_or("");
    const std::string appID = key.empty() ? std::string() : Base->Open(key).first;
    data.Set("Application", appID.empty() ? std::string("duv-ev") : Base->GetAppName(appID));
    for (const char* inc : {"acl/user_management.html", "acl/role_management.html", "acl/menu_management.html",
                            "acl/user_loginactivity.html", "acl/user_audittrail.html", "acl/app_usagedetails.html"})
      k.Config.IncludeFiles.push_back(inc);
    k.Config.OutputType = wefta::OutputTemplate;
    return Value(data);
  });
}

Value AclAccessHandlers::Logout(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    k.Config.OutputType = wefta::OutputTemplate;
    auto username = detail::SessionText(k, "username");
    if (username && !username->empty()) {
      std::cout << "# " << " " << *username << " " << " - Logging Out" << std::endl;
    }
    Value sidValue = k.Session("sessionid");
    std::string sid = sidValue.IsString() ? sidValue.Str() : std::string();
    toolkit::Error failure;
    if (!sid.empty()) failure = acl::v2::Logout(sid);
    // The login ends here whatever the access control answered.
    k.SetSession("sessionid", Value(""));
    k.SetSession("app_config", Value());
    if (failure) {
      Base->WriteLog(Value(failure.Text()));
      return Value(M{{"message", "logout process found : " + failure.Text()}});
    }
    // The road ends on the portal's sign-in page: its own sign-out clears the portal's values of the
    // session too, and with "DONE" goes straight to the sign-in form (duv-ev serves no login page, and a
    // redirect to one would be refused there with a warning about a page the user never asked for).
    Base->RedirectURL(k, kPortalSignOut);
    return Value("");
  });
}

Value AclAccessHandlers::GetMenu(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k, GateAnswer::Result);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    toolkit::Result result;
    aclpage::MenuKeyPayload payload;
    if (auto err = k.GetPayload(&payload)) {
      result.SetErrorTxt(Base->UserMessage(err.Text()));
      return Value(result);
    }
    // The whole menu tree is duv-ev's own administration: for a duv-ev administrator only.
    if (Base->IsRoot(k)) {
      Value sid = k.Session("sessionid");
      auto [tree, err] = acl::v2::GetListMenuBySessionId(Value(sid.IsString() ? sid.Str() : std::string()),
                                                         Base->APP_NAME);
      if (err) {
        result.SetErrorTxt(Base->UserMessage(err.Text()));
        return Value(result);
      }
      result.SetData(Value(tree));
      return Value(result);
    }
    // The body's "Key" is the plain id of the application, the request's one page key: a user who is no
    // administrator sees only the menu of an application that one of the user's roles belongs to.
    const std::string appID = Base->PageKey(k).value_or("");
    bool member = false;
    for (const auto& g : detail::SessionGroups(k).value_or(std::vector<std::string>()))
      if (detail::IsRoleOfApplication(g, appID)) member = true;
    if (appID.empty() || !member) {
      result.SetErrorTxt("Access denied");
      return Value(result);
    }
    PageModel pages;
    if (!Base->Ctx) throw std::runtime_error("no application data context");
    if (auto err = Base->Ctx->Get(pages, M{{"where", Value(dalven::Eq("_id", appID))}})) {
      result.SetErrorTxt(Base->UserMessage(err.Text()));
      return Value(result);
    }
    toolkit::List nodes;
    int64_t index = 0;
    for (const auto& page : pages.PageList) {
      auto [key, err] = helper::Encode(appID + Base->KeyChainLocker + page.Path);
      nodes.push_back(Value(MenuNode("SS" + Upper(page.Path), page.Name, Base->ModulesURL + (err ? "" : key), index)));
      ++index;
    }
    nodes.push_back(Value(MenuNode("SSLOGOUT", "Logout", "/acl/logout", 99)));
    result.SetData(Value(nodes));
    return Value(result);
  });
}

Value AclAccessHandlers::GetSidebarMenu(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto key = Base->PageKey(k);
    if (!key || key->empty()) return Value(toolkit::List());
    std::string appID = Base->Open(*key).first;
    std::vector<M> menu = Base->GetApplicationMenu(k, appID);
    toolkit::List out;
    for (auto& node : menu) out.push_back(Value(node));
    return Value(out);
  });
}

Value AclAccessHandlers::GetListTopMenu(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    Value sid = k.Session("sessionid");
    auto [tree, err] =
        acl::v2::GetListMenuBySessionId(Value(sid.IsString() ? sid.Str() : std::string()), Base->APP_NAME);
    if (err) return Value(Base->UserMessage(err.Text()));
    return Value(tree);
  });
}

Value AclAccessHandlers::DoEncrypt(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRoot(k);
    if (!gate) return gate.Answer;
    aclpage::CipherTextPayload payload;
    (void)k.GetPayload(&payload);  // an unreadable payload seals the empty text
    auto [sealed, err] = helper::Encode(payload.Text);
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", Value(sealed)));
  });
}

Value AclAccessHandlers::DoDecrypt(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRoot(k);
    if (!gate) return gate.Answer;
    aclpage::CipherTextPayload payload;
    (void)k.GetPayload(&payload);
    auto [plain, err] = helper::Decode(payload.Text);
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    // The same key seals other secrets of the deployment: only page keys are opened here.
    if (!plain.empty() && !IsPageKeyText(plain)) return Value(Base->ErrorResultInfo("The text is not a page key"));
    return Value(Base->SetResultInfo(false, "", Value(plain)));
  });
}

std::pair<std::vector<ApplicationModel>, toolkit::Error> AclAccessHandlers::getApplicationList() {
  std::vector<ApplicationModel> list;
  if (!Base->Ctx) return {list, toolkit::Error("No application data context")};
  auto [cur, err] = Base->Ctx->Find(ApplicationModel{});
  if (err || !cur) return {list, err ? err : toolkit::Error("No cursor")};
  auto ferr = cur->Fetch(&list, 0, true);
  cur->Close();
  return {list, ferr};
}

}  // namespace duvev::controllers
