// The report workbook family (apps/shared/report_workbook.h) under the names duv-ev's code uses: the
// user metrics, role metrics and audit-trail reports and the shared workbook parts.
#pragma once

#include "apps/shared/report_workbook.h"

namespace duvev::controllers::reports {

using appshared::CellText;
using appshared::LongDateTime;
using appshared::PermissionLine;
using appshared::PermissionScope;
using appshared::ReportFamily;
using appshared::ReportWorkbook;

using appshared::kAuditTrailFamily;
using appshared::kRoleMetricsFamily;
using appshared::kUserMetricsFamily;

}  // namespace duvev::controllers::reports
