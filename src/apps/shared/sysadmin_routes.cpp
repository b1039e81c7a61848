#include "apps/shared/sysadmin_routes.h"

#include "apps/shared/create_result.h"
#include "toolkit/convert.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace appshared::sysadmin {

toolkit::Value RefusalIn(Refusal form, const std::string& message) {
  switch (form) {
    case Refusal::CreateResult: return toolkit::Value(CreateResult(false, toolkit::Value(), message));
    case Refusal::Reset: return toolkit::Value(toolkit::M{{"message", message}, {"success", false}});
    case Refusal::ResultInfo: break;
  }
  ResultInfo r;
  r.IsError = true;
  r.Message = message;
  return toolkit::Value(r);
}

std::optional<toolkit::Value> AdminGate(const AdminRule& rule, wefta::WebContext& k, Refusal form) {
  k.Config.OutputType = wefta::OutputJson;
  if (!rule.SessionActive(k)) return RefusalIn(form, rule.SessionRefusal);
  if (!rule.IsAdministrator(k)) return RefusalIn(form, kAccessDenied);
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

toolkit::Value DeleteByID(wefta::WebContext& k, const DeleteRoute& route,
                          const std::function<toolkit::Error(const std::string& id)>& remove) {
  ResultInfo ri;
  ri.IsError = true;
  ri.Message = route.startMessage;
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

}  // namespace appshared::sysadmin
