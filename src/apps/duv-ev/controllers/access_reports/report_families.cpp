/*
 * Holds one constant record per report workbook, with its heading labels, layout switches and
 * title; the spacing inside a label is part of its text and differs between the records.
 */
#include "apps/duv-ev/controllers/access_reports/report_families.h"

namespace duvev::controllers::reports {

const ReportFamily kUserMetricsFamily{"Appilcation : ", "", "Run Date : ", false, "User : ",
                                      false, false, false, "User Metrics Report"};
const ReportFamily kRoleMetricsFamily{"Application:", " ", "Run Date: ", true, "User: ",
                                      false, true, true, "Role Metrics Report"};
const ReportFamily kAuditTrailFamily{"Appilcation : ", "", "Run Date : ", false, "User : ",
                                     true, false, false, "Audit Trail Report"};

}  // namespace duvev::controllers::reports
