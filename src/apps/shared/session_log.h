// The login activity's older session list, the action log of one session and the two login activity
// workbooks, as both business applications build them: the conditions and order of each request, the
// log rows under the audit record's JSON names, and the two workbooks' rows. Each application passes
// its scope, its texts and its rule of who sees session ids; reading and answering stay with it.
//
// Pure over their arguments; a workbook belongs to one request.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "apps/shared/activity_grid.h"
#include "apps/shared/activity_reads.h"
#include "apps/shared/report_workbook.h"
#include "dalven/filter.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "toolkit/time.h"
#include "xlsx/workbook.h"

namespace appshared::reports {

// The older session list's conditions (one or two entries by position, OlderPositional) and order:
// without filter entries "-created" after the sort keys; with entries only a sort gives an order (then
// its keys and "-created"). Fields checked against the session's stored keys and "id" (no "_id" or "id"
// for whoever does not see session ids). The scope is the caller's.
std::pair<GridQuery, toolkit::Error> OlderListQuery(const ActivityGridRequest& request, bool seesIDs);

// The sessions workbook's conditions (every entry by itself by the SessionTree table, one combination
// by the logic) and order (default "-created"); fields checked as for the older list. The scope is the
// caller's.
std::pair<GridQuery, toolkit::Error> SessionExportQuery(const ActivityGridRequest& request, bool seesIDs);
// The log workbook's conditions (the UsageTree form), one equality on "module" per `Modules` text, and
// order (default "-dateaccess"); no condition or sort on "sessionid" for whoever does not see session
// ids. The session's own condition is the caller's.
std::pair<GridQuery, toolkit::Error> LogExportQuery(const ActivityGridRequest& request, bool seesIDs);

// The session log's condition: the first entry "eq" as a text equality, only under "and" exactly;
// none otherwise. The field is the caller's to check.
dalven::FilterPtr SessionLogCondition(const ActivityGridRequest& request);

// An audit record under the JSON names of the audit record type ("UserID" ... "IPAddress"), its id
// first under `idKey` as 24 hexadecimal digits (or its text); missing times the zero time.
toolkit::M LogRow(const toolkit::M& stored, const std::string& idKey);

// The same record with its keys in the audit record's field order, the id under "_id".
struct AuditLogRow {
  std::string Id, UserID, FullName, FirstName, LastName, Country, CountryCode, Group, GroupDescription, Module, Do,
      WhatChanged, OldValue, NewValue;
  toolkit::Time DateAccess;
  std::string SessionID;
  toolkit::Time LoginTime, ExpiredTime;
  std::string SourceType, Sources, RequestURI, IPAddress;
};
PXQ_RECORD(appshared, AuditLogRow,
           (Id, R"(json:"_id")")(UserID)(FullName)(FirstName)(LastName)(Country)(CountryCode)(Group)(GroupDescription)(
               Module)(Do)(WhatChanged)(OldValue)(NewValue)(DateAccess)(SessionID)(LoginTime)(ExpiredTime)(SourceType)(
               Sources)(RequestURI)(IPAddress))
std::pair<AuditLogRow, toolkit::Error> AuditLogRowOf(const toolkit::M& stored);

// The sessions workbook: the bold header "Session Id", "Login Id", "Last Login", "Expired Date" and a
// regular row per session ("id", else "_id"; "loginid"; "created" and "expired" in the long form).
struct SessionsWorkbookRules {
  LongDateLayout dateLayout = kFullMonthLongDate;
  bool localTimes = false;        // the stored times in the server's zone (else in UTC)
  bool emptyWithoutTime = false;  // a missing time: an empty cell (else the zero time)
};
toolkit::Error WriteSessionsWorkbook(xlsx::Workbook* book, const std::vector<toolkit::M>& sessions,
                                     const SessionsWorkbookRules& rules);

// The log workbook: rows 1 to 7 the session's labels (bold) and texts, row 8 two empty cells, row 9
// the bold header of the actions, then a regular row per kept action: "do" in title case,
// "whatchanged", "oldvalue" and "newvalue" in title case, "dateaccess" in the server's zone in the long
// form, "requesturi", "sources".
struct SessionHeader {
  std::string id, loginID, fullName, country, roles;
  toolkit::Time created, expired;  // printed in UTC
};
// The header texts of a log workbook request body: Id, LoginId, FullName, Country, GroupDescription,
// Created and Expired (fourteen digits, UTC), keys in any letter case.
SessionHeader SessionHeaderOf(const toolkit::Value& body);
struct LogWorkbookRules {
  LongDateLayout dateLayout = kFullMonthLongDate;
  const char* expiryLabel = "Expired Date";        // row 7's label
  bool emptyWithoutTime = false;                   // an action without a time: an empty cell
  std::function<bool(const toolkit::M&)> keep;     // the actions that get a row (every one without)
};
toolkit::Error WriteLogWorkbook(xlsx::Workbook* book, const SessionHeader& header, const std::vector<toolkit::M>& actions,
                                const LogWorkbookRules& rules);

}  // namespace appshared::reports
