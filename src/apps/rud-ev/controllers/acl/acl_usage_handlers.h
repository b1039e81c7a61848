// The fifth layer of rud-ev's AclController: the lists behind the access reports' pickers, the two
// login activity workbooks and the application usage details (a grid page of "acl_log" and its
// workbook).
//
// Every route passes the session gate and then the Read right of "RBAPPLICATIONAUDITTRAIL" (refused:
// "Access denied", nothing read and no file written). Session ids are bearer secrets: only
// administrators see them; anyone else gets sealed handles for "rud-ev" (appshared::SessionHandles) in
// the usage rows' "sessionid" and in the session workbook's "Session Id" cells, and the session-log
// workbook takes such a handle as `Id`. A filter or sort field that is not a stored key of the
// collection queried gives no condition and no sort key ("acl_sessions" for the session workbook,
// "acl_log" for the log workbook and the usage details).
//
// The list routes switch the framework's request line off, the three workbook routes keep it.
//
// A workbook goes into the download folder (made when missing, one level) under "<title> <stamp>.xlsx",
// the stamp the server's local time, created exclusively (" (2)" when the name is taken); its name is
// answered as Data. A save that fails answers a failure and leaves no file.
//
// Threads: the routes keep no state; requests share the base controller's contexts only.
#pragma once

#include "apps/rud-ev/controllers/acl/acl_activity_handlers.h"

namespace rudev::controllers {

class AclUsageHandlers : public AclActivityHandlers {
 public:
  using AclActivityHandlers::AclActivityHandlers;

  // No body. Data: "LoginActivity" (a blank session record), "CountryList" (every "Region"),
  // "LoginIDList" and "FullNameList" (the users holding a role whose id contains "RB_" in any case,
  // each text once), "UserRolesList" (every role), "ActionList" (rud-ev's action catalogue) and
  // "ModuleList" (its modules, each once); every list [] when empty. The first failed read answers a
  // failure and no data.
  toolkit::Value GetUserLoginActivityReferences(wefta::WebContext& k);
  // Body: Filter (plain entries only; text "eq" and "contains", dates "eq", "gte", "lte") and Sort
  // (default "-created"); a body that does not decode exports every session. "Application Audit Trail
  // <stamp>.xlsx": the retail users' sessions with their times in UTC.
  toolkit::Value ExportXLSUserLoginActivity(wefta::WebContext& k);
  // Body: Filter (text "startswith" and "endswith" too), Id (a session id, or a handle), LoginId,
  // FullName, Country, GroupDescription, Created and Expired (fourteen digits), Modules (each one more
  // condition), Sort (default "-dateaccess"). "Application Audit Trails Details <stamp>.xlsx": the
  // header block as sent, then the session's actions (none for a handle that does not open to a
  // session of a retail user). A body that does not decode: "Payload Decode Error: ...".
  toolkit::Value ExportXLSUserLoginActivityLog(wefta::WebContext& k);
  // Body: the grid request with StartDate, FinishDate, LoginID, FullName, Country, UserRoles, Action
  // and Modules; one that does not decode selects everything. Data: {"Data": the page of "acl_log"
  // rows as stored, an old or new value of exactly "01-01-0001" answered "", "Total": all matches};
  // newest action first by default, Take 0 every row.
  toolkit::Value GetAppUsageDetails(wefta::WebContext& k);
  // The same selection, every match: "Application Usage Details <stamp>.xlsx", "Action Time" in UTC.
  toolkit::Value GetAppUsageDetailsXLS(wefta::WebContext& k);

  WEFTA_CONTROLLER(AclUsageHandlers, AclActivityHandlers,
                   (GetUserLoginActivityReferences)(ExportXLSUserLoginActivity)(ExportXLSUserLoginActivityLog)(
                       GetAppUsageDetails)(GetAppUsageDetailsXLS))
};

}  // namespace rudev::controllers
