// The user metrics, role metrics and audit-trail workbooks of the configuration page, and the intake of
// the actions the pages report.
#include "apps/rud-ev/controllers/acl/acl_report_handlers.h"

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "apps/rud-ev/models/access.h"
#include "apps/shared/client_actions.h"
#include "apps/shared/folders.h"
#include "apps/shared/latest_logins.h"
#include "apps/shared/report_names.h"
#include "apps/shared/report_workbook.h"
#include "apps/shared/store_reads.h"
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
  std::string StartPeriod;
  std::string EndPeriod;
};
PXQ_RECORD(controllers, RetailAuditPeriod, (StartPeriod)(EndPeriod))
}  // namespace retailreports

// File-local helpers, named apart from the other layers' ones (the files may share a unity batch).
namespace retailreports {
namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

constexpr const char* kRetailReportsAccess = "RBUSERAUDITTRAIL";
constexpr const char* kRetailReportApp = "PXQ RB";
constexpr const char* kRetailReportPrefix = "RB_";

const appshared::PermissionScope kRetailRoleScopes[] = {{"global", "G"}, {"region", "R"}, {"country", "C"}};

dalven::ConnectionPtr RetailReportConnection(const BaseController& b) { return b.AclCtx ? b.AclCtx->Connection : nullptr; }

std::string RetailText(const M& m, const char* key) {
  Value v = m.Get(key);
  return v.IsString() ? v.Str() : std::string();
}

bool RetailFlag(const M& m, const char* key) {
  Value v = m.Get(key);
  return v.Kind() == toolkit::Kind::Bool && v.Bool();
}

std::string OrGlobal(std::string text) { return text.empty() ? std::string("GLOBAL") : text; }

// The group ids an account lists, in their stored order (entries that are no text left out; a value
// that is no list gives none).
std::vector<std::string> RetailGroupsOf(const M& account) {
  std::vector<std::string> out;
  Value groups = account.Get("groups");
  if (!groups.IsList()) return out;
  for (const Value& g : groups.Items())
    if (g.IsString()) out.push_back(g.Str());
  return out;
}

// The role id without any "RB_" ("RB_X_RB_" gives "X_").
std::string WithoutRetailRolePrefix(std::string id) {
  const std::string prefix = kRetailReportPrefix;
  for (size_t at = id.find(prefix); at != std::string::npos; at = id.find(prefix, at)) id.erase(at, prefix.size());
  return id;
}

// A failed read: its text goes to rud-ev's log, the answer names what could not be read.
Value RetailReadFailure(const BaseController& base, const char* report, const char* what, const toolkit::Error& err) {
  base.WriteLog(Value(std::string(report) + ": " + what + ": " + err.Text()));
  return Value(base.ErrorResultInfo(std::string("The ") + what + " could not be read"));
}

// Saves the report into the download folder (made when missing, one level deep) under its stamped name
// (a free one when taken) and answers that name; a failed save answers a failure and leaves no file.
Value SaveRetailReport(const BaseController& base, wefta::WebContext& k, const appshared::ReportWorkbook& report) {
  appshared::CheckFolder(base.DownloadPath);
  const std::string name = appshared::StampedReportName(report.Family().title, toolkit::Time::Now().Local());
  auto [written, err] =
      appshared::SaveReportExclusive(report.Book(), base.DownloadPath, name, base.GetCurrentUsername(k));
  if (err) {
    base.WriteLog(Value(report.Family().title + std::string(": the workbook could not be saved: ") + err.Text()));
    return Value(base.ErrorResultInfo("The report could not be saved in the download folder"));
  }
  return Value(base.SetResultInfo(false, "", Value(written)));
}

// The date and time cells of a change, in the server's zone; empty for a change without a stored time.
std::pair<std::string, std::string> RetailChangeMoment(const Value& at) {
  if (!at.IsTime()) return {};
  const toolkit::Time local = at.AsTime().Local();
  const toolkit::CivilTime civil = local.Civil();
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", civil.hour, civil.minute, civil.second);
  return {appshared::ReportDate(local, "MDY", '/'), text};
}

// rud-ev's records of the reported actions: a session without a user name is refused; the store's text
// of a failed save goes to the log.
appshared::ClientActionStore RetailActionStore(const BaseController& base) {
  appshared::ClientActionStore store;
  store.fresh = [] { return Value(NewLogModel()); };
  store.save = [&base](const appshared::ClientActionFields& f) -> std::pair<Value, toolkit::Error> {
    LogModel row = NewLogModel();
    appshared::FillClientAction(&row, f);
    if (!base.AclCtx) return {Value(), toolkit::Error("No access-control database")};
    if (toolkit::Error err = base.AclCtx->Save(row)) return {Value(), err};
    return {Value(row), toolkit::Error()};
  };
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
  return base.AvoidPanic([&]() -> Value {
    auto guard = base.LoadBase(k);
    if (!guard) return guard.Answer;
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

Value AclReportHandlers::GetUserMetricsReport(wefta::WebContext& k) {
  return Base->GatedDataRoute(k, rr::kRetailReportsAccess, Right::Read, GateAnswer::ResultInfo, [&]() -> Value {
    appshared::ReportWorkbook report(appshared::kUserMetricsFamily);
    if (report.SheetError()) return Value(Base->ErrorResultInfo(report.SheetError().Text()));
    const dalven::ConnectionPtr acl = rr::RetailReportConnection(*Base);
    auto [accounts, uerr] = appshared::ReadAll(acl, "acl_users", {dalven::Startwith("groups", rr::kRetailReportPrefix)});
    if (uerr) return rr::RetailReadFailure(*Base, "User metrics report", "accounts", uerr);

    // The latest log-in of every account in one grouped read (the greatest "logintime").
    std::vector<std::string> logins;
    std::set<std::string> groupIDs;
    for (const M& a : accounts) {
      logins.push_back(rr::RetailText(a, "loginid"));
      for (const std::string& g : rr::RetailGroupsOf(a)) groupIDs.insert(g);
    }
    auto [latest, lerr] = appshared::LatestLogins(acl, logins);
    if (lerr) return rr::RetailReadFailure(*Base, "User metrics report", "log-ins", lerr);
    // The titles of every group the accounts list, whatever their application, in one read.
    std::map<std::string, std::string> titles;
    if (!groupIDs.empty()) {
      List ids(groupIDs.begin(), groupIDs.end());
      auto [groups, gerr] = appshared::ReadAll(acl, "acl_groups", {dalven::InList("_id", ids)}, {}, {"_id", "title"});
      if (gerr) return rr::RetailReadFailure(*Base, "User metrics report", "roles", gerr);
      for (const M& g : groups) titles[rr::RetailText(g, "_id")] = rr::RetailText(g, "title");
    }

    if (auto err = report.WriteHeading(rr::kRetailReportApp, toolkit::Time::Now(), Base->GetCurrentUsername(k),
                                       {"Login ID", "First Name", "Last Name", "Roles", "Region", "Country", "Status",
                                        "Last Login"}))
      return Value(Base->ErrorResultInfo(err.Text()));
    for (const M& a : accounts) {
      // The title of the last listed group that names a stored one: a group not found keeps the title
      // found before it.
      std::string role;
      for (const std::string& g : rr::RetailGroupsOf(a)) {
        auto found = titles.find(g);
        if (found != titles.end()) role = found->second;
      }
      const std::string login = rr::RetailText(a, "loginid");
      std::vector<std::string> cells{login,
                                     rr::RetailText(a, "firstname"),
                                     rr::RetailText(a, "lastname"),
                                     role,
                                     rr::OrGlobal(rr::RetailText(a, "region")),
                                     rr::OrGlobal(rr::RetailText(a, "country")),
                                     rr::RetailFlag(a, "enable") ? "ENABLED" : "DISABLED"};
      auto last = latest.find(login);
      if (last != latest.end()) {
        const toolkit::Time t = appshared::LoginTime(last->second);
        cells.push_back(appshared::ReportDate(t.IsZero() ? t : t.Local(), "MDY", '/'));
      }
      if (auto err = report.WriteRow(cells)) return Value(Base->ErrorResultInfo(err.Text()));
    }
    return rr::SaveRetailReport(*Base, k, report);
  });
}

Value AclReportHandlers::GetRoleMetricsReport(wefta::WebContext& k) {
  return Base->GatedDataRoute(k, rr::kRetailReportsAccess, Right::Read, GateAnswer::ResultInfo, [&]() -> Value {
    appshared::ReportWorkbook report(appshared::kRoleMetricsFamily);
    if (report.SheetError()) return Value(Base->ErrorResultInfo(report.SheetError().Text()));
    const dalven::ConnectionPtr acl = rr::RetailReportConnection(*Base);
    auto [roles, rerr] = appshared::ReadAll(acl, "acl_groups", {dalven::Startwith("_id", rr::kRetailReportPrefix)});
    if (rerr) return rr::RetailReadFailure(*Base, "Role metrics report", "roles", rerr);

    // The rights rows of every listed role in one read, kept per role in the store's natural order (the
    // order a read of one role's rows gives).
    std::map<std::string, std::vector<M>> rowsOf;
    if (!roles.empty()) {
      List ids;
      for (const M& role : roles) ids.emplace_back(role.GetString("id"));
      auto [rows, aerr] = appshared::ReadAll(acl, "acl_accessibility", {dalven::InList("roleid", ids)});
      if (aerr) return rr::RetailReadFailure(*Base, "Role metrics report", "rights of the roles", aerr);
      for (M& r : rows) {
        Value roleID = r.Get("roleid");
        if (roleID.IsString()) rowsOf[roleID.Str()].push_back(std::move(r));
      }
    }

    if (auto err = report.WriteHeading(rr::kRetailReportApp, toolkit::Time::Now(), Base->GetCurrentUsername(k),
                                       {"Role ID", "Role", "Permissions", "Is Initiative Owner", "Is Admin", "Status"}))
      return Value(Base->ErrorResultInfo(err.Text()));
    for (const M& role : roles) {
      const std::string id = role.GetString("id");
      std::string permissions;
      auto found = rowsOf.find(id);
      if (found != rowsOf.end())
        for (const M& r : found->second)
          permissions += appshared::PermissionLine(r, rr::RetailText(r, "title"), rr::kRetailRoleScopes);
      if (auto err = report.WriteRow({rr::WithoutRetailRolePrefix(id), rr::RetailText(role, "title"), permissions,
                                      rr::RetailFlag(role, "ispartofinitiativeowner") ? "YES" : "NO",
                                      rr::RetailFlag(role, "ispartofadmin") ? "YES" : "NO",
                                      rr::RetailFlag(role, "enable") ? "ENABLED" : "DISABLED"}))
        return Value(Base->ErrorResultInfo(err.Text()));
    }
    return rr::SaveRetailReport(*Base, k, report);
  });
}

Value AclReportHandlers::GetAuditTrailReport(wefta::WebContext& k) {
  return Base->GatedDataRoute(k, rr::kRetailReportsAccess, Right::Read, GateAnswer::ResultInfo, [&]() -> Value {
    rr::RetailAuditPeriod period;
    if (toolkit::Error err = k.GetPayload(&period)) return Value(err.Text());
    appshared::ReportWorkbook report(appshared::kAuditTrailFamily);
    if (report.SheetError()) return Value(Base->ErrorResultInfo(report.SheetError().Text()));
    const toolkit::Time lower = appshared::ReportDay(period.StartPeriod),
                        upper = appshared::ReportDay(period.EndPeriod).AddDate(0, 0, 1);
    auto [changes, err] = appshared::ReadAll(
        rr::RetailReportConnection(*Base), "acl_useraudittrail",
        {dalven::And(dalven::Gte("actiontime", Value(lower)), dalven::Lte("actiontime", Value(upper)),
                     dalven::Eq("application", Value(Base->APP_NAME)))});
    if (err) return rr::RetailReadFailure(*Base, "Audit trail report", "account changes", err);

    if (auto werr = report.WriteHeading(rr::kRetailReportApp, toolkit::Time::Now(), Base->GetCurrentUsername(k),
                                        {"Date", "Time", "BankId", "ID Changed", "Type Of Change", "Field Changed",
                                         "Old Value", "New Value"}))
      return Value(Base->ErrorResultInfo(werr.Text()));
    for (const M& c : changes) {
      auto [day, time] = rr::RetailChangeMoment(c.Get("actiontime"));
      if (auto werr = report.WriteRow({day, time, c.GetString("userid"), c.GetString("useridchanged"),
                                       c.GetString("typeofchange"), c.GetString("fieldchanged"),
                                       c.GetString("oldvalue"), c.GetString("newvalue")}))
        return Value(Base->ErrorResultInfo(werr.Text()));
    }
    return rr::SaveRetailReport(*Base, k, report);
  });
}

Value AclReportHandlers::SaveLog(wefta::WebContext& k) {
  return rr::RetailIntake(*Base, k, appshared::TakeClientAction);
}

Value AclReportHandlers::SaveLogArray(wefta::WebContext& k) {
  return rr::RetailIntake(*Base, k, appshared::TakeClientActionBatch);
}

}  // namespace rudev::controllers
