// The user metrics, role metrics and audit-trail workbooks of the configuration page.
#include "apps/web-cb/controllers/acl/acl_report_handlers.h"
#include "apps/web-cb/controllers/acl/acl_report_route.h"

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "apps/shared/latest_logins.h"
#include "apps/shared/report_names.h"
#include "apps/shared/report_workbook.h"
#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "dalven/query.h"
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
  const std::string name = appshared::StampedReportName(report.Family().title, toolkit::Time::Now().Local());
  auto [written, err] = appshared::SaveReportExclusive(report.Book(), base.DownloadPath, name, base.GetCurrentUsername(k));
  if (err) {
    base.WriteLog(Value(report.Family().title + std::string(": the workbook could not be saved: ") + err.Text()));
    return Value(base.ErrorResultInfo("The report could not be saved in the download folder"));
  }
  return Value(base.SetResultInfo(false, "", Value(written)));
}

// A failed read: its text goes to web-cb's log, the answer names what could not be read.
Value ReadFailure(const BaseController& base, const char* report, const char* what, const toolkit::Error& err) {
  base.WriteLog(Value(std::string(report) + ": " + what + ": " + err.Text()));
  return Value(base.ErrorResultInfo(std::string("The ") + what + " could not be read"));
}

// A stored time as month/day/year in the server's zone; the zero time stays 01/01/0001.
std::string LocalDay(const toolkit::Time& t) {
  return appshared::ReportDate(t.IsZero() ? t : t.Local(), "MDY", '/');
}

// The group ids an account lists, in their stored order (entries that are no text left out; a value
// that is no list gives none).
std::vector<std::string> GroupsOf(const M& account) {
  std::vector<std::string> out;
  Value groups = account.Get("groups");
  if (!groups.IsList()) return out;
  for (const Value& g : groups.Items())
    if (g.IsString()) out.push_back(g.Str());
  return out;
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
    const dalven::ConnectionPtr acl = aclreports::AclConnection(*Base);
    auto [accounts, uerr] = appshared::ReadAll(acl, "acl_users", {dalven::Startwith("groups", kWebcbRolePrefix)});
    if (uerr) return mr::ReadFailure(*Base, "User metrics report", "accounts", uerr);

    // The latest log-in of every account in one grouped read (the greatest "logintime").
    std::vector<std::string> logins;
    std::set<std::string> groupIDs;
    for (const M& a : accounts) {
      logins.push_back(mr::TextOf(a, "loginid"));
      for (const std::string& g : mr::GroupsOf(a)) groupIDs.insert(g);
    }
    auto [latest, lerr] = appshared::LatestLogins(acl, logins);
    if (lerr) return mr::ReadFailure(*Base, "User metrics report", "log-ins", lerr);
    // The titles of every group the accounts list, whatever their application, in one read.
    std::map<std::string, std::string> titles;
    if (!groupIDs.empty()) {
      List ids(groupIDs.begin(), groupIDs.end());
      auto [groups, gerr] = appshared::ReadAll(acl, "acl_groups", {dalven::InList("_id", ids)}, {}, {"_id", "title"});
      if (gerr) return mr::ReadFailure(*Base, "User metrics report", "roles", gerr);
      for (const M& g : groups) titles[mr::TextOf(g, "_id")] = mr::TextOf(g, "title");
    }

    if (auto err = report.WriteHeading(mr::kApplicationName, toolkit::Time::Now(), Base->GetCurrentUsername(k),
                                       {"Login ID", "BankId", "Roles", "Country", "Status", "Last Login"}))
      return Value(Base->ErrorResultInfo(err.Text()));
    for (const M& a : accounts) {
      // The title of the last listed group that names a stored one: a group not found keeps the title
      // found before it.
      std::string role;
      for (const std::string& g : mr::GroupsOf(a)) {
        auto found = titles.find(g);
        if (found != titles.end()) role = found->second;
      }
      const std::string login = mr::TextOf(a, "loginid");
      std::vector<std::string> cells{login, login, role, mr::TextOf(a, "country"), mr::Status(a)};
      auto last = latest.find(login);
      if (last != latest.end()) cells.push_back(mr::LocalDay(appshared::LoginTime(last->second)));
      if (auto err = report.WriteRow(cells)) return Value(Base->ErrorResultInfo(err.Text()));
    }
    return mr::SaveReport(*Base, k, report);
  });
}

Value AclReportHandlers::GetRoleMetricsReport(wefta::WebContext& k) {
  return aclreports::ReportRoute(*Base, k, mr::kRoleMetricsAccess, [&]() -> Value {
    appshared::ReportWorkbook report(appshared::kRoleMetricsFamily);
    if (report.SheetError()) return Value(Base->ErrorResultInfo(report.SheetError().Text()));
    const dalven::ConnectionPtr acl = aclreports::AclConnection(*Base);
    auto [roles, rerr] = appshared::ReadAll(acl, "acl_groups", {dalven::Startwith("_id", kWebcbRolePrefix)});
    if (rerr) return mr::ReadFailure(*Base, "Role metrics report", "roles", rerr);

    // The rights rows of every listed role in one read, kept per role in the store's natural order (the
    // order a read of one role's rows gives).
    std::map<std::string, std::vector<M>> rowsOf;
    if (!roles.empty()) {
      List ids;
      for (const M& role : roles) ids.emplace_back(mr::TextOf(role, "id"));
      auto [rows, aerr] = appshared::ReadAll(acl, "acl_accessibility", {dalven::InList("roleid", ids)});
      if (aerr) return mr::ReadFailure(*Base, "Role metrics report", "rights of the roles", aerr);
      for (M& r : rows) {
        Value roleID = r.Get("roleid");
        if (roleID.IsString()) rowsOf[roleID.Str()].push_back(std::move(r));
      }
    }

    if (auto err = report.WriteHeading(mr::kApplicationName, toolkit::Time::Now(), Base->GetCurrentUsername(k),
                                       {"Role", "Role Description", "Permissions", "Status"}))
      return Value(Base->ErrorResultInfo(err.Text()));
    for (const M& role : roles) {
      std::string permissions;
      auto found = rowsOf.find(mr::TextOf(role, "id"));
      if (found != rowsOf.end())
        for (const M& r : found->second) permissions += appshared::PermissionLine(r, mr::TextOf(r, "title"), mr::kRoleMetricsScopes);
      if (auto err = report.WriteRow({mr::TextOf(role, "title"), "", permissions, mr::Status(role)}))
        return Value(Base->ErrorResultInfo(err.Text()));
    }
    return mr::SaveReport(*Base, k, report);
  });
}

Value AclReportHandlers::GetAuditTrailReport(wefta::WebContext& k) {
  return aclreports::ReportRoute(*Base, k, mr::kAuditTrailAccess, [&]() -> Value {
    appshared::ReportWorkbook report(appshared::kAuditTrailFamily);
    if (report.SheetError()) return Value(Base->ErrorResultInfo(report.SheetError().Text()));
    aclreports::AuditTrailPayload period;
    if (toolkit::Error err = k.GetPayload(&period)) return Value(err.Text());
    const toolkit::Time lower = appshared::ReportDay(period.StartPeriod),
                        upper = appshared::ReportDay(period.EndPeriod).AddDate(0, 0, 1);
    auto [changes, err] = appshared::ReadAll(aclreports::AclConnection(*Base), "acl_useraudittrail",
                                             {dalven::And(dalven::Gte("actiontime", Value(lower)),
                                                          dalven::Lte("actiontime", Value(upper)))});
    if (err) return mr::ReadFailure(*Base, "Audit trail report", "account changes", err);

    if (auto werr = report.WriteHeading(mr::kApplicationName, toolkit::Time::Now(), Base->GetCurrentUsername(k),
                                        {"Date", "Time", "BankId", "ID Changed", "Type Of Change", "Field Changed",
                                         "Old Value", "New Value"}))
      return Value(Base->ErrorResultInfo(werr.Text()));
    for (const M& c : changes) {
      // A row without a stored time gets empty date and time cells.
      std::string day, time;
      Value at = c.Get("actiontime");
      if (at.IsTime()) {
        const toolkit::Time local = at.AsTime().Local();
        const toolkit::CivilTime civil = local.Civil();
        char text[16];
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", civil.hour, civil.minute, civil.second);
        day = appshared::ReportDate(local, "MDY", '/');
        time = text;
      }
      if (auto werr = report.WriteRow({day, time, mr::TextOf(c, "userid"), mr::TextOf(c, "useridchanged"),
                                       mr::TextOf(c, "typeofchange"), mr::TextOf(c, "fieldchanged"), mr::TextOf(c, "oldvalue"),
                                       mr::TextOf(c, "newvalue")}))
        return Value(Base->ErrorResultInfo(werr.Text()));
    }
    return mr::SaveReport(*Base, k, report);
  });
}

}  // namespace webcb::controllers
