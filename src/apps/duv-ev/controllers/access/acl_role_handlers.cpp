// The audit writer of the access administration: one "acl_useraudittrail" row per changed attribute or
// right of a role or user.
#include "apps/duv-ev/controllers/access/acl_role_handlers.h"

#include "apps/duv-ev/models/access.h"
#include "toolkit/time.h"

namespace duvev::controllers {

std::optional<ResultInfo> AclRoleHandlers::SaveAuditTrail(wefta::WebContext& k, const std::string& appID,
                                                          const std::string& id, const std::string& typeOfChange,
                                                          const std::string& field, const std::string& newValue,
                                                          const std::string& oldValue) {
  UserAuditTrailModel row = NewUserAuditTrailModel();
  row.Application = Base->APP_NAME + "#" + appID;
  row.UserID = Base->GetCurrentUsername(k);
  row.SessionID = row.UserID;  // the acting user's name, by design not the session id
  row.Group = Base->GetCurrentGroup(k, appID);
  row.ActionTime = toolkit::Time::NowUTC();
  row.UserIDChanged = id;
  row.TypeOfChange = typeOfChange;
  row.FieldChanged = field;
  row.NewValue = newValue;
  row.OldValue = oldValue;
  if (!Base->AclCtx) return Base->ErrorResultInfo("No access-control data context");
  if (auto err = Base->AclCtx->Save(row)) {
    Base->WriteLog(toolkit::Value("SaveAuditTrail: " + err.Text()));
    return Base->ErrorResultInfo(err.Text());
  }
  return std::nullopt;
}

}  // namespace duvev::controllers
