// The fifth layer of AclController: the access activity reports (login sessions of the application's
// users and the lists that fill the report's filter pickers).
//
// Every route runs behind the failure guard and the session check, answers JSON and passes the rights
// gate of its report section ("APPLICATIONAUDITTRAIL" Read for the login activity,
// "APPLICATIONUSAGEDETAIL" Read for the usage details, "USERMANAGEMENT" Read for the user metrics,
// "ROLEMANAGEMENT" Read for the role metrics, "USERAUDITTRAIL" Read for the audit trail);
// without a page key only an administrator passes. Workbooks are saved into the download folder under
// a name of their own (SaveReportExclusive); a failed save is answered as a failure, never as a name. The grids' requests are translated by activity_grid.h, and every client
// field name is checked against the stored keys of the collection queried before the query runs.
//
// Session ids are login tokens: they are answered to administrators of the key's application only. For
// anyone else the rows carry the sealed session handle (apps/shared/session_handles.h) in their "_id"
// and "id", which the per-session routes accept in place of the id.
//
// Threads: the routes keep no state; requests share the base controller's contexts only.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/access/acl_export_handlers.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace duvev::controllers {

class AclReportHandlers : public AclExportHandlers {
 public:
  using AclExportHandlers::AclExportHandlers;

  // Body: the activity grid request. One page of the sessions of the key's application's users (all of
  // duv-ev without a key) in the ResultInfo envelope: {Data, Total}, each row with the user's current
  // full name.
  toolkit::Value GetUserLoginActivityList(wefta::WebContext& k);
  // Body: paging, Filter (positional form) and Sort. The bare page {Data, Total} of the sessions of
  // duv-ev's users (of the key's application's users for anyone but an administrator), rows as stored.
  toolkit::Value GetUserLoginActivityList2(wefta::WebContext& k);
  // Body: optional Key. The lists of the login activity's pickers: LoginActivity, CountryList,
  // LoginIDList, FullNameList, UserRolesList, ActionList, ModuleList.
  toolkit::Value GetUserLoginActivityReferences(wefta::WebContext& k);

  // Body: the activity grid request. One page of the audit records written under the key's
  // application's roles (under any duv-ev role without a key) in the ResultInfo envelope: {Data, Total}.
  toolkit::Value GetAppUsageDetails(wefta::WebContext& k);
  // The same selection, every match, as the workbook "Application Usage Details <stamp>.xlsx".
  toolkit::Value GetAppUsageDetailsXLS(wefta::WebContext& k);
  // Body: optional Key. "User Metrics Report <stamp>.xlsx": the users of the key's application (of
  // duv-ev without one) with role, geography, optional segment and product columns, status and last
  // login. A request the report cannot be made for (a key that does not open, a user without a boolean
  // `enable`, ...) ends with null and no file.
  toolkit::Value GetUserMetricsReport(wefta::WebContext& k);
  // Body: optional Key. "Role Metrics Report <stamp>.xlsx": the roles of the key's application (of
  // duv-ev without one) with their permissions per menu entry, landing page, flags and status.
  toolkit::Value GetRoleMetricsReport(wefta::WebContext& k);
  // Body: StartPeriod, EndPeriod ("YYYYMMDD"), optional Key. "Audit Trail Report <stamp>.xlsx": the
  // changes to accounts and roles made under the application's roles within the days, newest first.
  // A body that cannot be read is answered with the reading error's text alone.
  toolkit::Value GetAuditTrailReport(wefta::WebContext& k);
  // Body: paging, Filter (older positional form) and Sort. The bare page {Data, Total} of the sessions
  // of duv-ev's users (of the key's application's users for anyone but an administrator), rows as
  // stored; Total counts the sessions the page's conditions select.
  toolkit::Value GetUserLoginActivityList2Old(wefta::WebContext& k);
  // Body: paging and Filter ("and" with a first entry "eq": that condition; for anyone but an
  // administrator it must be "sessionid" equal to a session handle of the scope). The bare page
  // {Data, Total} of the audit records, oldest first, under the record's JSON names.
  toolkit::Value GetDetailLogBasedOnSession(wefta::WebContext& k);
  // Body: Filter and Sort. "Application Audit Trail <stamp>.xlsx": the scope's sessions.
  toolkit::Value ExportXLSUserLoginActivity(wefta::WebContext& k);
  // Body: Filter, Id (a session id, or a handle), the session's header texts, Modules, Sort.
  // "Application Audit Trails Details <stamp>.xlsx": the session's actions under its header block.
  toolkit::Value ExportXLSUserLoginActivityLog(wefta::WebContext& k);

  WEFTA_CONTROLLER(AclReportHandlers, AclExportHandlers,
                   (GetUserLoginActivityList)(GetUserLoginActivityList2)(GetUserLoginActivityReferences)(
                       GetAppUsageDetails)(GetAppUsageDetailsXLS)(GetUserMetricsReport)(GetRoleMetricsReport)(GetAuditTrailReport)(
                       GetUserLoginActivityList2Old)(GetDetailLogBasedOnSession)(ExportXLSUserLoginActivity)(
                       ExportXLSUserLoginActivityLog))

 protected:
  // Whether the requester may see session ids: an administrator of the key's application (of duv-ev
  // without one).
  bool SeesSessionIDs(wefta::WebContext& k, const std::string& appID) const;
  // Puts the sealed handle of each row's session id (under `idKey`) into `idKey` and the other keys
  // named; an administrator's rows stay as they are. The sealing's error.
  toolkit::Error SealSessionIDs(std::vector<toolkit::M>* rows, const std::string& idKey,
                                const std::vector<std::string>& alsoKeys) const;
  // The audit records of the usage selection (paged when `paged`), with the count when `paged`; an
  // error answer (ResultInfo) when the request is refused or a read fails.
  struct UsageSelection {
    std::vector<toolkit::M> Rows;
    int64_t Total = 0;
    toolkit::Value Refusal;  // set when the request ends with it
  };
  UsageSelection SelectUsage(wefta::WebContext& k, bool paged) const;
  // The report's application: whether the request names a page key at all (the query value or the
  // body's `Key`), its application id (throws when a named key does not open to a 24-digit
  // hexadecimal id) and the application record (absent when none).
  struct ReportApplication {
    bool KeyPresent = false;
    std::string AppID;
    toolkit::M Record;
  };
  ReportApplication ReportApplicationOf(wefta::WebContext& k) const;

  // The scope of the older list and the sessions workbook: "SS_" for a duv-ev administrator, the key's
  // application's users ("SS_APP_<id>_") for anyone else (its administrator too); their login ids.
  std::pair<toolkit::List, toolkit::Error> OlderScopeLogins(wefta::WebContext& k, bool seesIDs) const;
  // The session id a log request names: the id itself for a duv-ev administrator; for anyone else the
  // id as sent (an administrator of the key's application, who sees ids) or the id a handle opens to,
  // when that session belongs to a user of the key's application (empty otherwise).
  std::string SessionOfRequest(wefta::WebContext& k, bool seesIDs, const std::string& sent) const;

  // The login ids of the "acl_users" records whose groups start with the prefix (any letter case),
  // with the records themselves.
  std::pair<std::vector<toolkit::M>, toolkit::Error> UsersInScope(const std::string& prefix,
                                                                  const std::vector<std::string>& select) const;
};

}  // namespace duvev::controllers
