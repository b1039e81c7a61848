// The role metrics report: the roles of one hosted application with their permissions per menu entry.
#include <map>
#include <stdexcept>
#include <vector>

#include "apps/duv-ev/controllers/access_reports/acl_report_handlers.h"
#include "apps/duv-ev/controllers/access_reports/report_families.h"
#include "apps/duv-ev/controllers/access/acl_access_support.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "dalven/query.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace {

using toolkit::M;
using toolkit::Value;

const char* kRoleMetricsAccess = "ROLEMANAGEMENT";

// Pairs each scope name with the letter that stands for it in the permissions text.
const reports::PermissionScope kRoleMetricsScopes[] = {
    {"global", "G"}, {"region", "R"}, {"country", "C"}, {"segment", "S"}, {"productassignment", "P"}};

// "Reports : Create(G), Read(G,C)" and a line feed for a row granting something; nothing otherwise.
std::string PermissionLine(const M& row) {
  Value title = row.Get("title");
  return reports::PermissionLine(row, title.IsString() ? title.Str() : std::string(), kRoleMetricsScopes);
}

// "YES"/"NO" (or the status words) of a role flag that must be a boolean.
std::string RoleFlag(const M& role, const char* key, const char* yes, const char* no) {
  // A value of another kind is not taken as "NO": the throw leaves the handler's lambda, so one
  // such role ends the whole report instead of being shown with a status it does not have.
  Value v = role.Get(key);
  if (v.Kind() != toolkit::Kind::Bool) throw std::runtime_error(std::string(key) + " of a role is not a boolean");
  return v.Bool() ? yes : no;
}

}  // namespace

// Writes the heading and then one row per role, joining roles and rights in memory by role id. An
// error on the way returns before the workbook is answered, so a half-filled report does not go
// out.
Value AclReportHandlers::GetRoleMetricsReport(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, kRoleMetricsAccess, Right::Read);
    if (!gate) return gate.Answer;

    reports::ReportWorkbook report(reports::kRoleMetricsFamily);
    if (report.SheetError()) return Value(Base->ErrorResultInfo(report.SheetError().Text()));
    auto [acl, cerr] = Base->PrepareConnectionAcl();
    if (cerr) return Value(Base->ErrorResultInfo(cerr.Text()));
    // Bound to the connection right after the error check and alive until the lambda ends, so it
    // covers the early returns below as well.
    ConnectionCloser closer(acl);

    const ReportApplication application = ReportApplicationOf(k);
    Value name = application.Record.Get("name");
    // Only a request without a key gets the fixed name; an application whose name is not text
    // gives an empty one.
    const std::string appName = application.KeyPresent ? (name.IsString() ? name.Str() : std::string()) : "PXQ SS";
    // For the application "X1" this is "SS_APP_X1". It selects the groups by _id and, with an
    // underscore added, is cut from the ids in the first column.
    const std::string prefix = application.KeyPresent ? "SS_APP_" + application.AppID : "SS";

    auto [roles, rerr] = ReadAll(acl, "acl_groups", {dalven::Startwith("_id", prefix)}, {"_id"});
    if (rerr) return Value(Base->ErrorResultInfo(rerr.Text()));
    if (auto err = report.WriteHeading(appName, toolkit::Time::Now(), Base->GetCurrentUsername(k),
                                       {"Role ID", "Role", "Permissions", "Landing Page", "Is Initiative Owner",
                                        "Is Admin", "Status"}))
      return Value(Base->ErrorResultInfo(err.Text()));

    // The rights rows of every listed role in one read, kept per role in the store's natural order
    // (the order a read of one role's rows gives); the first row marked as landing page is the role's.
    auto rightsRead = Base->ReadingRoleRights();  // no role save half done in between
    // Roles are selected and sorted by _id, but the rights rows point to the role's id field, so
    // that is the value collected here and looked up again below.
    toolkit::List ids;
    for (const auto& role : roles) {
      Value id = role.Get("id");
      ids.emplace_back(id.IsString() ? id.Str() : std::string());
    }
    // Filled with push_back, which keeps the read order inside each role; the landing page and the
    // order of the permission lines depend on it.
    std::map<std::string, std::vector<M>> rowsOf;
    {
      std::vector<M> all;
      bool started = false;
      toolkit::Error ferr =
          ReadAll(acl->NewQuery()->From("acl_accessibility")->Where({dalven::InList("roleid", ids)}), &all, &started);
      if (ferr) return Value(Base->ErrorResultInfo(ferr.Text()));
      for (auto& r : all) {
        Value roleID = r.Get("roleid");
        // A row whose roleid is not text belongs to no listed role and is dropped.
        if (roleID.IsString()) rowsOf[roleID.Str()].push_back(std::move(r));
      }
    }
    for (const auto& role : roles) {
      Value idValue = role.Get("id");
      const std::string id = idValue.IsString() ? idValue.Str() : std::string();
      // Shared by the roles without rights rows, so that rows can stay a reference and nothing is
      // copied per role.
      static const std::vector<M> kNoRows;
      auto found = rowsOf.find(id);
      const std::vector<M>& rows = found == rowsOf.end() ? kNoRows : found->second;
      const M* landing = nullptr;
      for (const auto& r : rows)
        if (!landing && r.Get("islandingpage").Bool()) landing = &r;
      std::string permissions;
      for (const auto& r : rows) permissions += PermissionLine(r);
      // Shown only when no row is marked as landing page. A marked row without a text title gives
      // an empty cell, and "-- Reports" is shown as "Reports".
      std::string landingTitle = "Not Yet Set";
      if (landing) {
        Value t = landing->Get("title");
        landingTitle = acladmin::RemoveAll(t.IsString() ? t.Str() : std::string(), "-- ");
      }
      Value title = role.Get("title");
      // The cells follow the order of the seven heading columns above, so the two lists change
      // together. With the prefix "SS_APP_X1", the id "SS_APP_X1_ADMIN" is shown as "ADMIN".
      std::vector<std::string> cells{acladmin::RemoveAll(id, prefix + "_"),
                                     title.IsString() ? title.Str() : std::string(),
                                     permissions,
                                     landingTitle,
                                     RoleFlag(role, "ispartofinitiativeowner", "YES", "NO"),
                                     RoleFlag(role, "ispartofadmin", "YES", "NO"),
                                     RoleFlag(role, "enable", "ENABLED", "DISABLED")};
      if (auto err = report.WriteRow(cells)) return Value(Base->ErrorResultInfo(err.Text()));
    }
    return AnswerStampedReport(k, report.Book(), report.Family().title, toolkit::Time::Now().Local(),
                               "GetRoleMetricsReport");
  });
}

}  // namespace duvev::controllers
