#include "apps/web-cb/controllers/aclsysadmin/sysadmin_common.h"

#include <algorithm>

#include "apps/shared/create_result.h"
#include "apps/shared/role_application.h"
#include "toolkit/convert.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace webcb::controllers::sysadmin {

namespace {

toolkit::Value RefusalIn(const BaseController& base, Refusal form, const std::string& message) {
  switch (form) {
    case Refusal::CreateResult: return toolkit::Value(appshared::CreateResult(false, toolkit::Value(), message));
    case Refusal::Reset: return toolkit::Value(toolkit::M{{"message", message}, {"success", false}});
    case Refusal::ResultInfo: break;
  }
  return toolkit::Value(base.ErrorResultInfo(message));
}

}  // namespace

std::optional<toolkit::Value> AdminGate(const BaseController& base, wefta::WebContext& k, Refusal form) {
  k.Config.OutputType = wefta::OutputJson;
  auto guard = base.LoadBaseAjaxServ(k);
  if (!guard) return RefusalIn(base, form, kSessionNotActive);
  if (!base.IsAdministrator(k)) return RefusalIn(base, form, kAccessDenied);
  return std::nullopt;
}

std::string Text(const toolkit::M& body, const std::string& key) {
  const toolkit::Value* v = body.Find(key);
  if (!v || v->IsNil()) return std::string();
  return toolkit::ToString(*v);
}

Stored Classify(const toolkit::Error& readErr) {
  if (!readErr) return {true, {}};
  if (readErr.Text().find("Not found") != std::string::npos) return {false, {}};
  return {false, readErr};
}

bool ReadPayload(wefta::WebContext& k, toolkit::M* body, ResultInfo* answer) {
  toolkit::Error err = k.GetPayload(body);
  if (!err) return true;
  answer->Message = "get payload found : " + err.Text();
  return false;
}

toolkit::Value DeleteByID(const BaseController& base, wefta::WebContext& k, const DeleteRoute& route,
                          const std::function<toolkit::Error(const std::string& id)>& remove) {
  ResultInfo ri = base.ErrorResultInfo(route.startMessage);
  toolkit::M body;
  if (!ReadPayload(k, &body, &ri)) return toolkit::Value(ri);
  const std::string id = Text(body, route.idKey);
  if (id.empty()) {
    ri.Message = route.missingMessage;
  } else if (toolkit::Error err = remove(id)) {
    ri.Message = route.failurePrefix + err.Text();
  } else {
    ri.IsError = false;
  }
  return toolkit::Value(ri);
}

bool IsOwnRole(const std::string& id) { return appshared::RoleBelongsTo(id, appshared::Application::WebCb); }

bool IsOwnItem(const std::vector<std::string>& applications) {
  const std::string_view own = appshared::ApplicationName(appshared::Application::WebCb);
  return std::find(applications.begin(), applications.end(), own) != applications.end();
}

bool ManagesUser(const std::vector<std::string>& groups) {
  return appshared::RoleScope::Whole(appshared::Application::WebCb).ManagesAccount(groups);
}

std::string OtherApplicationMessage(const std::string& what, const std::string& id) {
  return "Access denied: the " + what + " " + id + " is another application's; it is changed there or at the portal.";
}

}  // namespace webcb::controllers::sysadmin
