// The seventh layer of web-cb's AclController: the access reports as workbooks — the user metrics
// (every account holding a "CB_" role with its role, country, status and last log-in), the role metrics
// (every "CB_" role with its permissions per menu entry) and the audit trail of account changes within a
// range of days.
//
// Every route runs behind the failure guard and the session gate (LoadBase: without an active session
// the failure envelope is the body of the redirect), answers JSON and passes the rights gate before
// anything is read: Read on "CONFIGUSER" (user metrics), "CONFIGROLE" (role metrics), "USERAUDITTRAIL"
// (audit trail); a refusal answers "Access denied" and writes nothing. A report is saved into the
// download folder under a name created exclusively (" (2)" before ".xlsx" when the name is taken) and
// its name answered as Data; a read or a save that fails answers a failure and leaves no file.
//
// Threads: the routes keep no state; requests share the base controller's contexts only.
#pragma once

#include "apps/web-cb/controllers/acl/acl_user_handlers.h"

namespace webcb::controllers {

class AclReportHandlers : public AclUserHandlers {
 public:
  using AclUserHandlers::AclUserHandlers;

  // "User Metrics Report <stamp>.xlsx": per account "Login ID", "BankId", "Roles" (the title of the
  // last of its groups that names a stored role), "Country", "Status" and, when it ever logged in, the
  // day of its latest log-in ("Last Login").
  toolkit::Value GetUserMetricsReport(wefta::WebContext& k);
  // "Role Metrics Report <stamp>.xlsx": per role its title, an empty description, the permission text
  // of its rights rows and its status.
  toolkit::Value GetRoleMetricsReport(wefta::WebContext& k);
  // Body: StartPeriod and EndPeriod ("YYYYMMDD"). "Audit Trail Report <stamp>.xlsx": the account
  // changes from midnight UTC of the first day up to and including midnight UTC after the last one.
  // A body that cannot be read answers its reading error as a bare JSON text.
  toolkit::Value GetAuditTrailReport(wefta::WebContext& k);

  WEFTA_CONTROLLER(AclReportHandlers, AclUserHandlers,
                   (GetUserMetricsReport)(GetRoleMetricsReport)(GetAuditTrailReport))
};

}  // namespace webcb::controllers
