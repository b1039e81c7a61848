// duv-ev's members of the report workbook family (apps/shared/report_workbook.h): the user metrics,
// role metrics and audit-trail reports, and the shared workbook parts under the names duv-ev's code
// uses.
#pragma once

#include "apps/shared/report_workbook.h"

namespace duvev::controllers::reports {

using appshared::CellText;
using appshared::LongDateTime;
using appshared::PermissionLine;
using appshared::PermissionScope;
using appshared::ReportFamily;
using appshared::ReportWorkbook;

extern const ReportFamily kUserMetricsFamily;
extern const ReportFamily kRoleMetricsFamily;
extern const ReportFamily kAuditTrailFamily;

}  // namespace duvev::controllers::reports
