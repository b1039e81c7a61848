/*
 * Reads an application's roles by id prefix from the access-control database, then either lists
 * them with a mark for whether an account holds each, or writes them to a workbook in the download
 * folder. Both paths stop at the first read error. The workbook path joins roles and rights rows
 * in memory and saves only after the last row is written, so an earlier failure leaves no file.
 */
#include "apps/shared/role_admin.h"

#include <map>
#include <vector>

#include "apps/shared/report_names.h"
#include "apps/shared/report_workbook.h"
#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "toolkit/m.h"
#include "toolkit/time.h"

namespace appshared {

namespace {

// The role workbook: the role metrics member of the report family with its header on the second row in
// the body style and the run date day first; the permissions in the scopes Global, Region and Country.
const ReportFamily kRoleWorkbookFamily{"Application:", " ", "Run Date: ", true, "User: ", false, false,
                                       true, "Role Metrics Report", "DMY", 1, true};
const PermissionScope kRoleWorkbookScopes[] = {{"global", "G"}, {"region", "R"}, {"country", "C"}};

}  // namespace

// Matching is exact, letter case included, and the result is not scanned again: "CB_CB_x" without
// "CB_" gives "x", but "CCB_B_x" gives "CB_x". An empty part returns early because it would match
// everywhere without advancing the loop.
std::string WithoutEvery(const std::string& text, const std::string& part) {
  if (part.empty()) return text;
  std::string out;
  for (size_t at = 0; at < text.size();) {
    if (text.compare(at, part.size(), part) == 0) at += part.size();
    else out += text[at++];
  }
  return out;
}

std::pair<toolkit::Value, toolkit::Error> RolesWithHolders(const dalven::ConnectionPtr& acl, const std::string& prefix) {
  auto [roles, err] = ReadAll(acl, "acl_groups", {dalven::Startwith("_id", prefix)});
  if (err) return {toolkit::Value(), err};
  toolkit::List out;
  for (toolkit::M& role : roles) {
    auto [holder, herr] = ReadFirst(acl, "acl_users", {dalven::Eq("groups", role.Get("_id"))});
    // Not finding an account is a valid answer and becomes false below; any other error drops the
    // whole list.
    if (herr && !IsNotFound(herr)) return {toolkit::Value(), herr};
    role.Set("IsAvailableUser", toolkit::Value(!herr));
    out.push_back(toolkit::Value(std::move(role)));
  }
  return {toolkit::Value(std::move(out)), {}};
}

std::pair<std::string, toolkit::Error> SaveRoleWorkbook(const dalven::ConnectionPtr& acl, const std::string& prefix,
                                                        const std::string& appName, const std::string& userName,
                                                        const std::string& downloadPath) {
  ReportWorkbook report(kRoleWorkbookFamily);
  if (report.SheetError()) return {"", report.SheetError()};
  auto [roles, err] = ReadAll(acl, "acl_groups", {dalven::Startwith("_id", prefix)});
  if (err) return {"", err};
  // Every role's rows in one read, each role's in the store's order.
  auto [rows, rerr] = ReadAll(acl, "acl_accessibility", {dalven::Startwith("roleid", prefix)});
  if (rerr) return {"", rerr};
  // Collects the permission lines by role id, so the rows of different roles may arrive
  // interleaved.
  std::map<std::string, std::string> permissions;
  for (const toolkit::M& row : rows)
    permissions[row.GetString("roleid")] += PermissionLine(row, row.GetString("accessid"), kRoleWorkbookScopes);
  // One instant serves both the run date and the file name's stamp, so the two cannot disagree
  // around midnight.
  const toolkit::Time now = toolkit::Time::Now();
  if (toolkit::Error herr = report.WriteHeading(appName, now, userName, {"Role", "Role Description", "Permissions"}))
    return {"", herr};
  for (const toolkit::M& role : roles) {
    const std::string id = role.GetString("_id");
    // A role without rights rows still gets its line, with an empty permissions cell.
    auto found = permissions.find(id);
    if (toolkit::Error werr =
            report.WriteRow({WithoutEvery(id, prefix), "", found == permissions.end() ? std::string() : found->second}))
      return {"", werr};
  }
  auto [written, serr] =
      SaveReportExclusive(report.Book(), downloadPath, StampedReportName(kRoleWorkbookFamily.title, now.Local()), userName);
  if (serr) return {"", toolkit::Error("The role workbook could not be saved: " + serr.Text())};
  return {written, {}};
}

}  // namespace appshared
