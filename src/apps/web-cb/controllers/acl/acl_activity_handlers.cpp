// The access activity reports: the usage grid and workbook, the login activity lists and their picker
// lists.
#include "apps/web-cb/controllers/acl/acl_activity_handlers.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "acl/v2/records.h"
#include "apps/shared/activity_grid.h"
#include "apps/shared/activity_reads.h"
#include "apps/shared/avoid_panic.h"
#include "apps/shared/report_names.h"
#include "apps/shared/store_reads.h"
#include "apps/shared/usage_workbook.h"
#include "apps/web-cb/models/masters.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"
#include "xlsx/workbook.h"

namespace webcb::controllers {

namespace {

namespace reports = appshared::reports;
using reports::ActivityGridRequest;
using reports::GridDialect;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

constexpr const char* kUsageAccess = "APPLICATIONUSAGEDETAILS";
constexpr const char* kLoginActivityAccess = "APPLICATIONAUDITTRAIL";
// The application's users and roles: those of a role whose id starts with it, in any letter case.
constexpr const char* kScopePrefix = "CB_";

dalven::ConnectionPtr AclConnection(const BaseController& base) {
  return base.AclCtx ? base.AclCtx->Connection : nullptr;
}

// A report route's road: the failure guard, the session gate, JSON, the rights gate of its section,
// then the route's own work.
template <class Work>
Value ReportRoute(BaseController& base, wefta::WebContext& k, const char* accessID, Work work) {
  return appshared::AvoidPanic([&]() -> Value {
    auto guard = base.LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = base.RequireRight(k, accessID, Right::Read);
    if (!gate) return gate.Answer;
    return work();
  });
}

// The login ids of the application's users, or the read's error.
std::pair<List, toolkit::Error> ScopeLogins(const dalven::ConnectionPtr& acl) {
  auto [users, err] = reports::UsersInScope(acl, kScopePrefix, {"loginid"});
  if (err) return {List(), err};
  return {reports::LoginIDsOf(users), toolkit::Error()};
}

// The page of sessions with the ids sealed for a requester who does not see them.
std::pair<M, toolkit::Error> SessionGrid(const BaseController& base, bool seesIDs, const dalven::Filters& where,
                                         const std::vector<std::string>& order, int64_t skip, int64_t take) {
  auto [page, err] = reports::ReadGridPage(AclConnection(base), "acl_sessions", where, order, skip, take);
  if (err) return {M(), err};
  if (!seesIDs)
    if (auto serr = reports::SealSessionIDs(&page.Rows, base.APP_NAME, "_id", {"id"})) return {M(), serr};
  return {reports::GridAnswer(std::move(page.Rows), page.Total), toolkit::Error()};
}

}  // namespace

Value AclActivityHandlers::GetAppUsageDetails(wefta::WebContext& k) {
  return ReportRoute(*Base, k, kUsageAccess, [&]() -> Value {
    const ActivityGridRequest req = reports::DecodeActivityGridRequest(k.JsonBody().Tree);
    const bool seesIDs = Base->IsAdministrator(k);
    auto [query, qerr] = reports::UsageQuery(req, seesIDs, Base->APP_NAME);
    if (qerr) return Value(Base->ErrorResultInfo(qerr.Text()));
    auto [page, err] = reports::ReadGridPage(AclConnection(*Base), "acl_log", query.Where, query.Order, req.Skip, req.Take);
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    if (!seesIDs)
      if (auto serr = reports::SealSessionIDs(&page.Rows, Base->APP_NAME, "sessionid", {}))
        return Value(Base->ErrorResultInfo(serr.Text()));
    return Value(Base->SetResultInfo(false, "", Value(reports::GridAnswer(std::move(page.Rows), page.Total))));
  });
}

Value AclActivityHandlers::GetAppUsageDetailsXLS(wefta::WebContext& k) {
  return ReportRoute(*Base, k, kUsageAccess, [&]() -> Value {
    const ActivityGridRequest req = reports::DecodeActivityGridRequest(k.JsonBody().Tree);
    auto [query, qerr] = reports::UsageQuery(req, Base->IsAdministrator(k), Base->APP_NAME);
    if (qerr) return Value(Base->ErrorResultInfo(qerr.Text()));
    auto [page, err] = reports::ReadGridPage(AclConnection(*Base), "acl_log", query.Where, query.Order, 0, 0, false);
    if (err) return Value(Base->ErrorResultInfo(err.Text()));

    xlsx::Workbook book;
    appshared::UsageWorkbookRules rules;
    rules.dateLayout = appshared::kShortMonthLongDate;
    rules.emptyWithoutTime = true;
    if (auto werr = appshared::WriteUsageWorkbook(&book, page.Rows, rules)) return Value(Base->ErrorResultInfo(werr.Text()));
    auto [name, serr] = appshared::SaveReportExclusive(
        book, Base->DownloadPath, appshared::StampedReportName("Application Usage Details", toolkit::Time::Now().Local()),
        Base->GetCurrentUsername(k));
    if (serr) return Value(Base->ErrorResultInfo(serr.Text()));
    return Value(Base->SetResultInfo(false, "", Value(name)));
  });
}

Value AclActivityHandlers::GetUserLoginActivityList(wefta::WebContext& k) {
  return ReportRoute(*Base, k, kLoginActivityAccess, [&]() -> Value {
    const ActivityGridRequest req = reports::DecodeActivityGridRequest(k.JsonBody().Tree);
    const bool seesIDs = Base->IsAdministrator(k);
    dalven::ConnectionPtr acl = AclConnection(*Base);

    // The fields first: a refused field reads nothing.
    dalven::Filters tree = reports::TreeFilters(req.Filter, GridDialect::SessionTree);
    const std::vector<std::string> order = reports::SortKeys(req.Sort, GridDialect::SessionTree, "-created");
    if (auto err = reports::CheckGridFields(tree, order, reports::SessionFieldsFor(seesIDs)))
      return Value(Base->ErrorResultInfo(err.Text()));

    auto [logins, uerr] = ScopeLogins(acl);
    if (uerr) return Value(Base->ErrorResultInfo(uerr.Text()));
    dalven::Filters where = reports::SelectionFilters(req, reports::SessionSelectionKeys());
    // Sessions with an audit record of one of the actions, and with one of the modules.
    for (const auto& [key, texts] : {std::pair{"do", &req.Action}, std::pair{"module", &req.Modules}}) {
      if (texts->empty()) continue;
      reports::AuditSessions found = reports::AuditSessionIDs(acl, key, *texts);
      if (found.Err) return Value(Base->ErrorResultInfo(found.Err.Text()));
      where.push_back(dalven::InList("_id", std::move(found.IDs)));
    }
    where.push_back(dalven::InList("loginid", logins));
    where.insert(where.end(), tree.begin(), tree.end());

    auto [page, perr] = SessionGrid(*Base, seesIDs, where, order, req.Skip, req.Take);
    if (perr) return Value(Base->ErrorResultInfo(perr.Text()));
    return Value(Base->SetResultInfo(false, "", Value(page)));
  });
}

Value AclActivityHandlers::GetUserLoginActivityList2(wefta::WebContext& k) {
  return ReportRoute(*Base, k, kLoginActivityAccess, [&]() -> Value {
    const ActivityGridRequest req = reports::DecodeActivityGridRequest(k.JsonBody().Tree);
    const bool seesIDs = Base->IsAdministrator(k);
    // One or two entries by position, with "eq" (lower case) deciding the two-entry equality.
    dalven::Filters where = reports::TreeFilters(req.Filter, GridDialect::OlderPositional);
    const std::vector<std::string> order = reports::SortKeys(req.Sort, GridDialect::OlderPositional, "-created");
    if (auto err = reports::CheckGridFields(where, order, reports::SessionFieldsFor(seesIDs)))
      return Value(Base->ErrorResultInfo(err.Text()));

    auto [logins, uerr] = ScopeLogins(AclConnection(*Base));
    if (uerr) return Value(Base->ErrorResultInfo(uerr.Text()));
    where.push_back(dalven::InList("loginid", logins));
    auto [page, perr] = SessionGrid(*Base, seesIDs, where, order, req.Skip, req.Take);
    if (perr) return Value(Base->ErrorResultInfo(perr.Text()));
    return Value(page);
  });
}

Value AclActivityHandlers::GetUserLoginActivityReferences(wefta::WebContext& k) {
  return ReportRoute(*Base, k, kLoginActivityAccess, [&]() -> Value {
    dalven::ConnectionPtr app = Base->Ctx ? Base->Ctx->Connection : nullptr;
    dalven::ConnectionPtr acl = AclConnection(*Base);
    if (!app || !acl) return Value(Base->ErrorResultInfo("No connection"));
    M out;
    M blank;
    if (auto err = toolkit::StructToM(Value(acl::v2::Session()), &blank)) return Value(Base->ErrorResultInfo(err.Text()));
    out.Set("LoginActivity", Value(blank));

    std::vector<webcb::RegionModel> regions;
    if (auto err = appshared::ReadAll(app->NewQuery()->From("Region"), &regions))
      return Value(Base->ErrorResultInfo(err.Text()));
    out.Set("CountryList", Value(regions));

    auto [users, uerr] = appshared::ReadAll(acl, "acl_users", {}, {}, {"loginid", "fullname"});
    if (uerr) return Value(Base->ErrorResultInfo(uerr.Text()));
    List loginIDs, fullNames;
    for (const auto& u : users) {
      loginIDs.emplace_back(u.GetString("loginid"));
      fullNames.emplace_back(u.GetString("fullname"));
    }
    out.Set("LoginIDList", Value(std::move(loginIDs)));
    out.Set("FullNameList", Value(std::move(fullNames)));

    std::vector<acl::v2::Group> groups;
    if (auto err = appshared::ReadAll(acl->NewQuery()->From("acl_groups"), &groups))
      return Value(Base->ErrorResultInfo(err.Text()));
    out.Set("UserRolesList", Value(groups));

    auto [actions, aerr] = appshared::ReadAll(acl, "acl_action", {dalven::Eq("app", Value(Base->APP_NAME))});
    if (aerr) return Value(Base->ErrorResultInfo(aerr.Text()));
    List modules;
    std::set<std::string> seen;
    for (const auto& a : actions) {
      std::string module = a.GetString("modules");
      if (seen.insert(module).second) modules.emplace_back(module);
    }
    List actionList;
    for (auto& a : actions) actionList.emplace_back(std::move(a));
    out.Set("ActionList", Value(std::move(actionList)));
    out.Set("ModuleList", Value(std::move(modules)));
    return Value(Base->SetResultInfo(false, "", Value(out)));
  });
}

}  // namespace webcb::controllers
