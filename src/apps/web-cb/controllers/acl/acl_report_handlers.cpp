// The user metrics, role metrics and audit-trail workbooks of the configuration page.
#include "apps/web-cb/controllers/acl/acl_report_handlers.h"
#include "apps/web-cb/controllers/acl/acl_report_route.h"

#include <string>
#include <vector>

#include "apps/shared/metrics_reports.h"
#include "apps/shared/report_names.h"
#include "apps/shared/report_workbook.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

namespace aclreports {
// The body of GetAuditTrailReport.
struct AuditTrailPayload {
  std::string StartPeriod;
  std::string EndPeriod;
};
PXQ_RECORD(controllers, AuditTrailPayload, (StartPeriod)(EndPeriod))
}  // namespace aclreports

// File-local helpers, named apart from the other layers' ones (the files may share a unity batch).
namespace metricsreports {
namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

constexpr const char* kUserMetricsAccess = "CONFIGUSER";
constexpr const char* kRoleMetricsAccess = "CONFIGROLE";
constexpr const char* kAuditTrailAccess = "USERAUDITTRAIL";
constexpr const char* kApplicationName = "PXQ CB";

const appshared::PermissionScope kRoleMetricsScopes[] = {{"global", "G"}, {"region", "R"}, {"country", "C"}};

std::string TextOf(const M& m, const char* key) {
  Value v = m.Get(key);
  return v.IsString() ? v.Str() : std::string();
}

// "ENABLED" for the boolean true, "DISABLED" for anything else.
const char* Status(const M& m) {
  Value v = m.Get("enable");
  return v.Kind() == toolkit::Kind::Bool && v.Bool() ? "ENABLED" : "DISABLED";
}


// Saves the report under its stamped name (a free one when taken) and answers that name; a failed save
// answers a failure and leaves no file.
Value SaveReport(const BaseController& base, wefta::WebContext& k, const appshared::ReportWorkbook& report) {
  return Value(appshared::SaveMetricsReport(report, base.DownloadPath, base.GetCurrentUsername(k), false,
                                            [&base](const std::string& line) { base.WriteLog(Value(line)); }));
}

// A failed read: its text goes to web-cb's log, the answer names what could not be read.
Value ReadFailure(const BaseController& base, const char* report, const appshared::ReportReadFailure& failed) {
  return Value(appshared::ReportReadAnswer(report, failed, [&base](const std::string& line) { base.WriteLog(Value(line)); }));
}

}  // namespace
}  // namespace metricsreports

namespace mr = metricsreports;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

Value AclReportHandlers::GetUserMetricsReport(wefta::WebContext& k) {
  return aclreports::ReportRoute(*Base, k, mr::kUserMetricsAccess, [&]() -> Value {
    appshared::ReportWorkbook report(appshared::kUserMetricsFamily);
    if (report.SheetError()) return Value(Base->ErrorResultInfo(report.SheetError().Text()));
    auto [read, failed] = appshared::ReadMetricsAccounts(aclreports::AclConnection(*Base), kWebcbRolePrefix);
    if (failed) return mr::ReadFailure(*Base, "User metrics report", failed);

    if (auto err = report.WriteHeading(mr::kApplicationName, toolkit::Time::Now(), Base->GetCurrentUsername(k),
                                       {"Login ID", "BankId", "Roles", "Country", "Status", "Last Login"}))
      return Value(Base->ErrorResultInfo(err.Text()));
    for (const M& a : read.accounts) {
      const std::string login = mr::TextOf(a, "loginid");
      std::vector<std::string> cells{login, login, read.RoleTitle(a), mr::TextOf(a, "country"), mr::Status(a)};
      if (auto day = read.LastLoginDay(a)) cells.push_back(*day);
      if (auto err = report.WriteRow(cells)) return Value(Base->ErrorResultInfo(err.Text()));
    }
    return mr::SaveReport(*Base, k, report);
  });
}

Value AclReportHandlers::GetRoleMetricsReport(wefta::WebContext& k) {
  return aclreports::ReportRoute(*Base, k, mr::kRoleMetricsAccess, [&]() -> Value {
    appshared::ReportWorkbook report(appshared::kRoleMetricsFamily);
    if (report.SheetError()) return Value(Base->ErrorResultInfo(report.SheetError().Text()));
    auto [read, failed] = appshared::ReadMetricsRoles(aclreports::AclConnection(*Base), kWebcbRolePrefix);
    if (failed) return mr::ReadFailure(*Base, "Role metrics report", failed);

    if (auto err = report.WriteHeading(mr::kApplicationName, toolkit::Time::Now(), Base->GetCurrentUsername(k),
                                       {"Role", "Role Description", "Permissions", "Status"}))
      return Value(Base->ErrorResultInfo(err.Text()));
    for (const M& role : read.roles)
      if (auto err = report.WriteRow({mr::TextOf(role, "title"), "", read.Permissions(role, mr::kRoleMetricsScopes),
                                      mr::Status(role)}))
        return Value(Base->ErrorResultInfo(err.Text()));
    return mr::SaveReport(*Base, k, report);
  });
}

Value AclReportHandlers::GetAuditTrailReport(wefta::WebContext& k) {
  return aclreports::ReportRoute(*Base, k, mr::kAuditTrailAccess, [&]() -> Value {
    appshared::ReportWorkbook report(appshared::kAuditTrailFamily);
    if (report.SheetError()) return Value(Base->ErrorResultInfo(report.SheetError().Text()));
    aclreports::AuditTrailPayload period;
    if (toolkit::Error err = k.GetPayload(&period)) return Value(err.Text());
    auto [changes, failed] =
        appshared::ReadAccountChanges(aclreports::AclConnection(*Base), period.StartPeriod, period.EndPeriod);
    if (failed) return mr::ReadFailure(*Base, "Audit trail report", failed);

    if (auto werr = appshared::WriteAuditTrailSheet(report, mr::kApplicationName, Base->GetCurrentUsername(k), changes,
                                                    appshared::ChangeCells::TextsOnly))
      return Value(Base->ErrorResultInfo(werr.Text()));
    return mr::SaveReport(*Base, k, report);
  });
}

}  // namespace webcb::controllers
