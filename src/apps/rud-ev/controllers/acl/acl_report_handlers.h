// A layer of rud-ev's AclController: the access reports as workbooks of the configuration page's audit
// trail section — the user metrics (every account holding an "RB_" group in any letter case, with its
// names, role, geography, status and last log-in), the role metrics (every "RB_" role with its
// permissions per menu entry and its flags) and the audit trail of account changes within a range of
// days — and the intake of the actions the pages report (one record of "acl_log" per action).
//
// The reports pass the session gate and then the Read right of "RBUSERAUDITTRAIL" (refused: "Access
// denied", nothing read or written). A report is saved into the download folder (made one level deep
// when missing) under a name created exclusively (" (2)" before ".xlsx" when taken) and its name
// answered as Data; a read or a save that fails answers a failure and leaves no file.
//
// The intake records the caller's own actions: it needs an active session of an account holding a
// rud-ev role (any other account: "Access denied") and no right; a session without a user name stores
// nothing and answers a failure.
//
// Threads: the routes keep no state; requests share the base controller's contexts only.
#pragma once

#include "apps/rud-ev/controllers/acl/acl_usage_handlers.h"

namespace rudev::controllers {

class AclReportHandlers : public AclUsageHandlers {
 public:
  using AclUsageHandlers::AclUsageHandlers;

  // "User Metrics Report <stamp>.xlsx": per account "Login ID", "First Name", "Last Name", "Roles" (the
  // title of the last of its groups that names a stored role, of any application), "Region" and
  // "Country" ("GLOBAL" when empty), "Status" and, when it has log rows, the day of its latest log-in
  // in the server's zone ("Last Login").
  toolkit::Value GetUserMetricsReport(wefta::WebContext& k);
  // "Role Metrics Report <stamp>.xlsx": per role its id without "RB_", its title, the permission text of
  // its rights rows, "YES"/"NO" for initiative owner and administrator, and its status.
  toolkit::Value GetRoleMetricsReport(wefta::WebContext& k);
  // Body: StartPeriod and EndPeriod ("YYYYMMDD"). "Audit Trail Report <stamp>.xlsx": rud-ev's account
  // changes from midnight UTC of the first day up to and including midnight UTC after the last one,
  // dated in the server's zone. A body that cannot be read answers its reading error as a bare text.
  toolkit::Value GetAuditTrailReport(wefta::WebContext& k);

  // {"NewValue", "OldValue", "Whatchanged", "Do"}: one record; the record (field names) as Data.
  toolkit::Value SaveLog(wefta::WebContext& k);
  // {"LogAction": [entries]}: one record per entry in order, stopping at the first failed save; the
  // last record as Data (a fresh one for no entries). Answered as JSON, like SaveLog.
  toolkit::Value SaveLogArray(wefta::WebContext& k);

  WEFTA_CONTROLLER(AclReportHandlers, AclUsageHandlers,
                   (GetUserMetricsReport)(GetRoleMetricsReport)(GetAuditTrailReport)(SaveLog)(SaveLogArray))
};

}  // namespace rudev::controllers
