// The user metrics, role metrics and audit-trail workbooks of the configuration page, and the intake of
// the actions the pages report.
#include "apps/rud-ev/controllers/acl/acl_report_handlers.h"

#include <string>
#include <vector>

#include "apps/rud-ev/models/access.h"
#include "apps/shared/client_actions.h"
#include "apps/shared/metrics_reports.h"
#include "apps/shared/role_admin.h"
#include "apps/shared/report_workbook.h"
#include "dalven/filter.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace retailreports {
// The body of GetAuditTrailReport.
struct RetailAuditPeriod {
  // Both days are handed on as the text the body holds: GetAuditTrailReport passes them unparsed
  // to ReadAccountChanges, so what a malformed or empty day means is decided there.
  std::string StartPeriod;
  std::string EndPeriod;
};
// The fields are listed here apart from the struct, so a new field of the body has to be added in
// both places.
PXQ_RECORD(controllers, RetailAuditPeriod, (StartPeriod)(EndPeriod))
}  // namespace retailreports

// File-local helpers, named apart from the other layers' ones (the files may share a unity batch).
namespace retailreports {
namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// One right opens all three workbooks. The two intake routes do not ask for it; they only need an
// account that IsUser accepts.
constexpr const char* kRetailReportsAccess = "RBUSERAUDITTRAIL";
constexpr const char* kRetailReportApp = "PXQ RB";
// Serves twice: it selects the accounts and roles the reports read, and GetRoleMetricsReport cuts
// it out of the role ids it prints.
constexpr const char* kRetailReportPrefix = "RB_";

// Pairs a scope's word with its letter for the permission text of the role workbook; no other
// report uses it.
const appshared::PermissionScope kRetailRoleScopes[] = {{"global", "G"}, {"region", "R"}, {"country", "C"}};

// Gives a null pointer when the base has no access-control context, so the context is not
// dereferenced here; the shared reads receive the pointer as it is.
dalven::ConnectionPtr RetailReportConnection(const BaseController& b) { return b.AclCtx ? b.AclCtx->Connection : nullptr; }

// Converts nothing: a missing key or a value of another kind, such as the number 12, reads as
// empty text. The row then keeps its cell, and the columns after it stay in place.
std::string RetailText(const M& m, const char* key) {
  Value v = m.Get(key);
  return v.IsString() ? v.Str() : std::string();
}

// Only a stored boolean true counts. The text "true", the number 1 and a missing key all read as
// false, so an account without "enable" is reported as "DISABLED". The kind is tested first, so
// Bool() is never asked of another kind.
bool RetailFlag(const M& m, const char* key) {
  Value v = m.Get(key);
  return v.Kind() == toolkit::Kind::Bool && v.Bool();
}

// Tests for emptiness only. Together with RetailText, a region that is missing or not text becomes
// "GLOBAL" as well, while a single blank stays a blank.
std::string OrGlobal(std::string text) { return text.empty() ? std::string("GLOBAL") : text; }

// A failed read: its text goes to rud-ev's log, the answer names what could not be read.
Value RetailReadFailure(const BaseController& base, const char* report, const appshared::ReportReadFailure& failed) {
  return Value(appshared::ReportReadAnswer(report, failed, [&base](const std::string& line) { base.WriteLog(Value(line)); }));
}

// Saves the report into the download folder (made when missing, one level deep) under its stamped name
// (a free one when taken) and answers that name; a failed save answers a failure and leaves no file.
Value SaveRetailMetricsReport(const BaseController& base, wefta::WebContext& k, const appshared::ReportWorkbook& report) {
  return Value(appshared::SaveMetricsReport(report, base.DownloadPath, base.GetCurrentUsername(k), true,
                                            [&base](const std::string& line) { base.WriteLog(Value(line)); }));
}

// rud-ev's records of the reported actions: a session without a user name is refused; the store's text
// of a failed save goes to the log.
appshared::ClientActionStore RetailActionStore(const BaseController& base) {
  // Starts from the shared store over NewLogModel and then replaces how it treats failures and
  // sessions without a name. The caller gets a fixed sentence, while the detail stays in the log.
  appshared::ClientActionStore store = appshared::RecordActionStore(NewLogModel, base.AclCtx);
  // The handler keeps a reference to the base, so the store must not outlive it. RetailIntake
  // builds a new store for each request and hands it straight to the walk.
  store.failure = [&base](const toolkit::Error& err) {
    base.WriteLog(Value("The reported action could not be stored: " + err.Text()));
    return std::string("The action could not be recorded");
  };
  store.nameless = appshared::NamelessSession::Refuse;
  store.namelessMessage = "No user is signed in: the action was not recorded";
  return store;
}

// The intake's road: the failure guard, the session gate, JSON, an account of rud-ev, the walk.
template <class Take>
Value RetailIntake(const BaseController& base, wefta::WebContext& k, Take take) {
  // The order matters: the session must be loaded before IsUser can judge its account, and take
  // runs last, so a refused caller's actions never reach the store.
  return base.AvoidPanic([&]() -> Value {
    auto guard = base.LoadBase(k);
    if (!guard) return guard.Answer;
    // Set after the session gate, whose answer is returned before this line, and ahead of the
    // account check, whose refusal therefore already goes out as JSON.
    k.Config.OutputType = wefta::OutputJson;
    if (!base.IsUser(k)) return Value(base.ErrorResultInfo(kAccessDenied));
    return Value(take(k, RetailActionStore(base)));
  });
}

}  // namespace
}  // namespace retailreports

namespace rr = retailreports;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// The workbook is built in memory and saved by the last statement, so an early return for a failed
// read, heading or row comes before any file is written.
Value AclReportHandlers::GetUserMetricsReport(wefta::WebContext& k) {
  return Base->GatedDataRoute(k, rr::kRetailReportsAccess, Right::Read, GateAnswer::ResultInfo, [&]() -> Value {
    appshared::ReportWorkbook report(appshared::kUserMetricsFamily);
    // Checked before the accounts are read: without a usable sheet the read would be wasted.
    if (report.SheetError()) return Value(Base->ErrorResultInfo(report.SheetError().Text()));
    auto [read, failed] = appshared::ReadMetricsAccounts(rr::RetailReportConnection(*Base), rr::kRetailReportPrefix);
    if (failed) return rr::RetailReadFailure(*Base, "User metrics report", failed);

    // Eight headings, in the order in which the cells are filled below. A column added here needs
    // its cell at the same position in each row.
    if (auto err = report.WriteHeading(rr::kRetailReportApp, toolkit::Time::Now(), Base->GetCurrentUsername(k),
                                       {"Login ID", "First Name", "Last Name", "Roles", "Region", "Country", "Status",
                                        "Last Login"}))
      return Value(Base->ErrorResultInfo(err.Text()));
    for (const M& a : read.accounts) {
      // An enabled account without a region and with the country "France" ends in "GLOBAL",
      // "France", "ENABLED".
      std::vector<std::string> cells{rr::RetailText(a, "loginid"),
                                     rr::RetailText(a, "firstname"),
                                     rr::RetailText(a, "lastname"),
                                     read.RoleTitle(a),
                                     rr::OrGlobal(rr::RetailText(a, "region")),
                                     rr::OrGlobal(rr::RetailText(a, "country")),
                                     rr::RetailFlag(a, "enable") ? "ENABLED" : "DISABLED"};
      // An account without a known log-in gets a row of seven cells. That shifts nothing because
      // "Last Login" is the last column; a column placed after it would need an empty cell here.
      if (auto day = read.LastLoginDay(a)) cells.push_back(*day);
      if (auto err = report.WriteRow(cells)) return Value(Base->ErrorResultInfo(err.Text()));
    }
    return rr::SaveRetailMetricsReport(*Base, k, report);
  });
}

Value AclReportHandlers::GetRoleMetricsReport(wefta::WebContext& k) {
  return Base->GatedDataRoute(k, rr::kRetailReportsAccess, Right::Read, GateAnswer::ResultInfo, [&]() -> Value {
    appshared::ReportWorkbook report(appshared::kRoleMetricsFamily);
    if (report.SheetError()) return Value(Base->ErrorResultInfo(report.SheetError().Text()));
    auto [read, failed] = appshared::ReadMetricsRoles(rr::RetailReportConnection(*Base), rr::kRetailReportPrefix);
    if (failed) return rr::RetailReadFailure(*Base, "Role metrics report", failed);

    if (auto err = report.WriteHeading(rr::kRetailReportApp, toolkit::Time::Now(), Base->GetCurrentUsername(k),
                                       {"Role ID", "Role", "Permissions", "Is Initiative Owner", "Is Admin", "Status"}))
      return Value(Base->ErrorResultInfo(err.Text()));
    // Six cells under the six headings above. The id loses its prefix, so "RB_SALES" is printed as
    // "SALES"; the first failed row ends the report before it is saved.
    for (const M& role : read.roles)
      if (auto err = report.WriteRow({appshared::WithoutEvery(role.GetString("id"), rr::kRetailReportPrefix), rr::RetailText(role, "title"),
                                      read.Permissions(role, rr::kRetailRoleScopes),
                                      rr::RetailFlag(role, "ispartofinitiativeowner") ? "YES" : "NO",
                                      rr::RetailFlag(role, "ispartofadmin") ? "YES" : "NO",
                                      rr::RetailFlag(role, "enable") ? "ENABLED" : "DISABLED"}))
        return Value(Base->ErrorResultInfo(err.Text()));
    return rr::SaveRetailMetricsReport(*Base, k, report);
  });
}

Value AclReportHandlers::GetAuditTrailReport(wefta::WebContext& k) {
  return Base->GatedDataRoute(k, rr::kRetailReportsAccess, Right::Read, GateAnswer::ResultInfo, [&]() -> Value {
    rr::RetailAuditPeriod period;
    // The body is read before the workbook is made. Unlike the failures below, this answer is not
    // wrapped in a ResultInfo, so a client has to expect both shapes.
    if (toolkit::Error err = k.GetPayload(&period)) return Value(err.Text());
    appshared::ReportWorkbook report(appshared::kAuditTrailFamily);
    if (report.SheetError()) return Value(Base->ErrorResultInfo(report.SheetError().Text()));
    // Only rud-ev's own changes.
    auto [changes, failed] =
        appshared::ReadAccountChanges(rr::RetailReportConnection(*Base), period.StartPeriod, period.EndPeriod,
                                      {dalven::Eq("application", Value(Base->APP_NAME))});
    if (failed) return rr::RetailReadFailure(*Base, "Audit trail report", failed);

    // Takes the application title and the user name that the other two reports give to
    // WriteHeading, so this route has no heading step of its own.
    if (auto werr = appshared::WriteAuditTrailSheet(report, rr::kRetailReportApp, Base->GetCurrentUsername(k), changes,
                                                    appshared::ChangeCells::AnyAsText))
      return Value(Base->ErrorResultInfo(werr.Text()));
    return rr::SaveRetailMetricsReport(*Base, k, report);
  });
}

// Differs from SaveLogArray only in the function handed over; the gates and the store settings are
// shared through RetailIntake, so a change there affects both routes.
Value AclReportHandlers::SaveLog(wefta::WebContext& k) {
  return rr::RetailIntake(*Base, k, appshared::TakeClientAction);
}

Value AclReportHandlers::SaveLogArray(wefta::WebContext& k) {
  return rr::RetailIntake(*Base, k, appshared::TakeClientActionBatch);
}

}  // namespace rudev::controllers
