// The application usage details: the audit records written under one hosted application's roles, as a
// paged grid and as a workbook.
#include <set>

#include "apps/duv-ev/controllers/access_reports/acl_report_handlers.h"
#include "apps/duv-ev/controllers/access_reports/activity_grid.h"
#include "apps/duv-ev/controllers/access_reports/report_families.h"
#include "apps/duv-ev/controllers/base/report_names.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/shared/activity_reads.h"
#include "apps/shared/usage_workbook.h"
#include "dalven/query.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"
#include "xlsx/workbook.h"

namespace duvev::controllers {

namespace {

using reports::ActivityGridRequest;
using reports::GridDialect;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// The right both handlers below ask for with Right::Read, so the grid and the workbook open to the
// same users.
const char* kUsageAccess = "APPLICATIONUSAGEDETAIL";

// The kept rows of the workbook: the values differ, or the record is the "-" form of a page visit.
bool UsageRowKept(const M& r) {
  // Both sides are compared as cell text rather than as stored values, so two values that print
  // alike count as unchanged.
  const std::string oldValue = reports::CellText(r.Get("oldvalue")), newValue = reports::CellText(r.Get("newvalue"));
  if (oldValue != newValue) return true;
  // Reached only when old and new print the same. "A" to "B" was already kept above, "A" to "A" is
  // dropped here, and "-" to "-" stays only if whatchanged is "-" too.
  return oldValue == "-" && newValue == "-" && reports::CellText(r.Get("whatchanged")) == "-";
}

}  // namespace

// Shared selection behind the grid and the workbook; paged tells them apart. Each failure is
// returned in Refusal instead of being thrown, so a caller must test Refusal before it uses Rows
// or Total.
AclReportHandlers::UsageSelection AclReportHandlers::SelectUsage(wefta::WebContext& k, bool paged) const {
  UsageSelection out;
  auto [req, gridErr] = reports::ReadActivityGridRequest(k.JsonBody().Tree, k.JsonBody().Err);
  if (gridErr) {
    out.Refusal = Value(Base->ErrorResultInfo(gridErr.Text()));
    return out;
  }
  const std::string key = Base->PageKey(k).value_or("");
  const std::string appID = key.empty() ? std::string() : Base->Open(key).first;
  const bool seesIDs = SeesSessionIDs(k, appID);
  // The closing underscore ends the application id. With id "12" the prefix is "SS_APP_12_", which
  // a group such as "SS_APP_123_X" does not start with. Without a page key the wider "SS_"
  // applies.
  const std::string prefix = key.empty() ? "SS_" : "SS_APP_" + appID + "_";

  dalven::ConnectionPtr acl = Base->AclCtx ? Base->AclCtx->Connection : nullptr;
  if (!acl) {
    out.Refusal = Value(Base->ErrorResultInfo("No connection to the access-control database"));
    return out;
  }
  auto [query, qerr] = appshared::reports::UsageQuery(req, seesIDs, Base->APP_NAME);
  if (qerr) {
    out.Refusal = Value(Base->ErrorResultInfo(qerr.Text()));
    return out;
  }
  // The prefix restriction is put in first and the request's own conditions are appended to it, so
  // a grid filter cannot replace it.
  dalven::Filters where{dalven::Startwith("group", prefix)};
  where.insert(where.end(), query.Where.begin(), query.Where.end());

  // The workbook call passes zero for skip and take, and false for paged, whatever page the
  // request names.
  auto [page, err] = appshared::reports::ReadGridPage(acl, "acl_log", where, query.Order, paged ? req.Skip : 0,
                                                     paged ? req.Take : 0, paged);
  if (err) {
    out.Refusal = Value(Base->ErrorResultInfo(err.Text()));
    return out;
  }
  out.Rows = std::move(page.Rows);
  out.Total = page.Total;
  // Rows are already filled in when sealing runs, and it changes them in place. If it fails,
  // Refusal is set beside those rows, which is why the callers look at Refusal first.
  if (!seesIDs)
    if (auto serr = SealSessionIDs(&out.Rows, "sessionid", {})) out.Refusal = Value(Base->ErrorResultInfo(serr.Text()));
  return out;
}

// Answers one page of records together with the total from the same read. The base load and the
// right check come first, so a refused user causes no log read.
Value AclReportHandlers::GetAppUsageDetails(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, kUsageAccess, Right::Read);
    if (!gate) return gate.Answer;

    UsageSelection sel = SelectUsage(k, true);
    if (!sel.Refusal.IsAbsent()) return sel.Refusal;
    return Value(Base->SetResultInfo(false, "", Value(appshared::reports::GridAnswer(std::move(sel.Rows), sel.Total))));
  });
}

Value AclReportHandlers::GetAppUsageDetailsXLS(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, kUsageAccess, Right::Read);
    if (!gate) return gate.Answer;

    UsageSelection sel = SelectUsage(k, false);
    if (!sel.Refusal.IsAbsent()) return sel.Refusal;
    xlsx::Workbook book;
    appshared::UsageWorkbookRules rules;
    // The keep rule applies to the workbook alone. The grid lists unchanged records as well, so
    // its total can be higher than the number of rows in the sheet.
    rules.keep = UsageRowKept;
    toolkit::Error werr = appshared::WriteUsageWorkbook(&book, sel.Rows, rules);
    if (werr) return Value(Base->ErrorResultInfo(werr.Text()));
    return AnswerStampedReport(k, book, "Application Usage Details", toolkit::Time::Now().Local(),
                               "GetAppUsageDetailsXLS");
  });
}

}  // namespace duvev::controllers
