#include "apps/shared/metrics_reports.h"

#include <cstdio>
#include <set>

#include "apps/shared/folders.h"
#include "apps/shared/latest_logins.h"
#include "apps/shared/report_names.h"
#include "apps/shared/store_reads.h"
#include "toolkit/time.h"

namespace appshared {

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

std::string MetricsTextOf(const M& m, const char* key) {
  Value v = m.Get(key);
  return v.IsString() ? v.Str() : std::string();
}

// The group ids an account lists, in their stored order (entries that are no text left out; a value
// that is no list gives none).
std::vector<std::string> ListedGroups(const M& account) {
  std::vector<std::string> out;
  Value groups = account.Get("groups");
  if (!groups.IsList()) return out;
  for (const Value& g : groups.Items())
    if (g.IsString()) out.push_back(g.Str());
  return out;
}

}  // namespace

std::string MetricsAccounts::RoleTitle(const M& account) const {
  std::string role;
  for (const std::string& g : ListedGroups(account)) {
    auto found = titles.find(g);
    if (found != titles.end()) role = found->second;
  }
  return role;
}

std::optional<std::string> MetricsAccounts::LastLoginDay(const M& account) const {
  auto last = latest.find(MetricsTextOf(account, "loginid"));
  if (last == latest.end()) return std::nullopt;
  const toolkit::Time t = LoginTime(last->second);
  return ReportDate(t.IsZero() ? t : t.Local(), "MDY", '/');
}

std::pair<MetricsAccounts, ReportReadFailure> ReadMetricsAccounts(const dalven::ConnectionPtr& acl,
                                                                  const std::string& rolePrefix) {
  MetricsAccounts out;
  auto [accounts, uerr] = ReadAll(acl, "acl_users", {dalven::Startwith("groups", rolePrefix)});
  if (uerr) return {out, {"accounts", uerr}};
  out.accounts = std::move(accounts);
  std::vector<std::string> logins;
  std::set<std::string> groupIDs;
  for (const M& a : out.accounts) {
    logins.push_back(MetricsTextOf(a, "loginid"));
    for (const std::string& g : ListedGroups(a)) groupIDs.insert(g);
  }
  auto [latest, lerr] = LatestLogins(acl, logins);
  if (lerr) return {out, {"log-ins", lerr}};
  out.latest = std::move(latest);
  if (!groupIDs.empty()) {
    List ids(groupIDs.begin(), groupIDs.end());
    auto [groups, gerr] = ReadAll(acl, "acl_groups", {dalven::InList("_id", ids)}, {}, {"_id", "title"});
    if (gerr) return {out, {"roles", gerr}};
    for (const M& g : groups) out.titles[MetricsTextOf(g, "_id")] = MetricsTextOf(g, "title");
  }
  return {std::move(out), {}};
}

std::string MetricsRoles::Permissions(const M& role, std::span<const PermissionScope> scopes) const {
  std::string text;
  auto found = rights.find(MetricsTextOf(role, "id"));
  if (found != rights.end())
    for (const M& r : found->second) text += PermissionLine(r, MetricsTextOf(r, "title"), scopes);
  return text;
}

std::pair<MetricsRoles, ReportReadFailure> ReadMetricsRoles(const dalven::ConnectionPtr& acl,
                                                            const std::string& rolePrefix) {
  MetricsRoles out;
  auto [roles, rerr] = ReadAll(acl, "acl_groups", {dalven::Startwith("_id", rolePrefix)});
  if (rerr) return {out, {"roles", rerr}};
  out.roles = std::move(roles);
  if (out.roles.empty()) return {std::move(out), {}};
  List ids;
  for (const M& role : out.roles) ids.emplace_back(MetricsTextOf(role, "id"));
  auto [rows, aerr] = ReadAll(acl, "acl_accessibility", {dalven::InList("roleid", ids)});
  if (aerr) return {out, {"rights of the roles", aerr}};
  for (M& r : rows) {
    Value roleID = r.Get("roleid");
    if (roleID.IsString()) out.rights[roleID.Str()].push_back(std::move(r));
  }
  return {std::move(out), {}};
}

std::pair<std::vector<M>, ReportReadFailure> ReadAccountChanges(const dalven::ConnectionPtr& acl,
                                                                const std::string& firstDay,
                                                                const std::string& lastDay,
                                                                const dalven::Filters& more) {
  const toolkit::Time lower = ReportDay(firstDay), upper = ReportDay(lastDay).AddDate(0, 0, 1);
  dalven::Filters all{dalven::Gte("actiontime", Value(lower)), dalven::Lte("actiontime", Value(upper))};
  all.insert(all.end(), more.begin(), more.end());
  auto [changes, err] = ReadAll(acl, "acl_useraudittrail", {dalven::AndList(all)});
  if (err) return {{}, {"account changes", err}};
  return {std::move(changes), {}};
}

std::pair<std::string, std::string> ChangeMoment(const Value& at) {
  if (!at.IsTime()) return {};
  const toolkit::Time local = at.AsTime().Local();
  const toolkit::CivilTime civil = local.Civil();
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", civil.hour, civil.minute, civil.second);
  return {ReportDate(local, "MDY", '/'), text};
}

toolkit::Error WriteAuditTrailSheet(ReportWorkbook& report, const std::string& application, const std::string& user,
                                    const std::vector<toolkit::M>& changes, ChangeCells cells) {
  if (auto werr = report.WriteHeading(application, toolkit::Time::Now(), user,
                                      {"Date", "Time", "BankId", "ID Changed", "Type Of Change", "Field Changed",
                                       "Old Value", "New Value"}))
    return werr;
  auto cell = [cells](const toolkit::M& c, const char* key) {
    if (cells == ChangeCells::AnyAsText) return c.GetString(key);
    const Value v = c.Get(key);
    return v.IsString() ? v.Str() : std::string();
  };
  for (const toolkit::M& c : changes) {
    // A row without a stored time gets empty date and time cells.
    auto [day, time] = ChangeMoment(c.Get("actiontime"));
    if (auto werr = report.WriteRow({day, time, cell(c, "userid"), cell(c, "useridchanged"), cell(c, "typeofchange"),
                                     cell(c, "fieldchanged"), cell(c, "oldvalue"), cell(c, "newvalue")}))
      return werr;
  }
  return {};
}

ResultInfo ReportReadAnswer(const std::string& report, const ReportReadFailure& failed, const ReportLog& log) {
  log(report + ": " + failed.what + ": " + failed.err.Text());
  ResultInfo r;
  r.IsError = true;
  r.Message = "The " + failed.what + " could not be read";
  return r;
}

ResultInfo SaveMetricsReport(const ReportWorkbook& report, const std::string& folder, const std::string& owner,
                             bool makeFolder, const ReportLog& log) {
  if (makeFolder) CheckFolder(folder);
  const std::string name = StampedReportName(report.Family().title, toolkit::Time::Now().Local());
  auto [written, err] = SaveReportExclusive(report.Book(), folder, name, owner);
  ResultInfo r;
  if (err) {
    log(report.Family().title + std::string(": the workbook could not be saved: ") + err.Text());
    r.IsError = true;
    r.Message = "The report could not be saved in the download folder";
    return r;
  }
  r.Data = Value(written);
  return r;
}

}  // namespace appshared
