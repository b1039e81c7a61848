// The access activity reports: the usage grid and workbook, the login activity lists and their picker
// lists.
#include "apps/web-cb/controllers/acl/acl_activity_handlers.h"
#include "apps/web-cb/controllers/acl/acl_report_route.h"

#include <string>
#include <utility>
#include <vector>

#include "acl/v2/records.h"
#include "apps/shared/account_admin.h"
#include "apps/shared/action_catalogue.h"
#include "apps/shared/activity_grid.h"
#include "apps/shared/activity_reads.h"
#include "apps/shared/report_answer.h"
#include "apps/shared/role_application.h"
#include "apps/shared/scope_sessions.h"
#include "apps/shared/session_handles.h"
#include "apps/shared/session_log.h"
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
using aclreports::AclConnection;
using aclreports::ReportRoute;
using reports::ActivityGridRequest;
using reports::GridDialect;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// The right each route hands to ReportRoute: the two usage routes pass the first, the session and
// log routes the second. The name decides who gets past the gate, so a new route must pass that of
// its own section.
constexpr const char* kUsageAccess = "APPLICATIONUSAGEDETAILS";
constexpr const char* kLoginActivityAccess = "APPLICATIONAUDITTRAIL";
using aclreports::kWebcbRolePrefix;



// The login ids of the application's users, or the read's error.
std::pair<List, toolkit::Error> ScopeLogins(const dalven::ConnectionPtr& acl) {
  // The callers turn this list into a condition on the sessions' "loginid". That condition is what
  // keeps the session reports to the application's users, so a failed read must end the request
  // rather than go on with the list.
  return reports::ScopeLoginIDs(acl, kWebcbRolePrefix);
}

// The page of sessions with the ids sealed for a requester who does not see them.
std::pair<M, toolkit::Error> SessionGrid(const BaseController& base, bool seesIDs, const dalven::Filters& where,
                                         const std::vector<std::string>& order, int64_t skip, int64_t take) {
  // Filters and order work on the stored ids, since sealing comes after the read and changes the
  // rows of this page alone.
  auto [page, err] = reports::ReadGridPage(AclConnection(base), "acl_sessions", where, order, skip, take);
  if (err) return {M(), err};
  // The rows are sealed in place before they move into the answer. If sealing fails the whole page
  // is given up, so that no stored id reaches a requester who may not see it.
  if (!seesIDs)
    if (auto serr = reports::SealSessionIDs(&page.Rows, base.APP_NAME, "_id", {"id"})) return {M(), serr};
  return {reports::GridAnswer(std::move(page.Rows), page.Total), toolkit::Error()};
}

// The session of a log request: for an administrator the id as sent; for anyone else the id a handle
// opens to, when that session belongs to a user of the application (empty otherwise).
// A failed read names no session.
std::string SessionOfHandle(const BaseController& base, const std::string& handle) {
  // The callers take the empty id as "no such session": the log list answers an empty page, and
  // the log workbook of a non-administrator is written without actions.
  return reports::ScopeSessionOfHandle(base.APP_NAME, AclConnection(base), kWebcbRolePrefix, handle).first;
}

// Saves the workbook under the title and answers its name, or the failure.
Value AnswerWorkbook(BaseController& base, wefta::WebContext& k, const xlsx::Workbook& book, const char* title) {
  return appshared::AnswerStampedWorkbook(base, k, book, title, {});
}

}  // namespace

// Translates the grid request into a query on the log, reads one page and seals its session ids
// where needed. Unlike the session lists it adds no condition on the application's logins, so the
// rows are not narrowed to its users.
Value AclActivityHandlers::GetAppUsageDetails(wefta::WebContext& k) {
  return ReportRoute(*Base, k, kUsageAccess, [&]() -> Value {
    auto [req, gridErr] = reports::ReadActivityGridRequest(k.JsonBody().Tree, k.JsonBody().Err);
    if (gridErr) return Value(Base->ErrorResultInfo(gridErr.Text()));
    // Asked once and used twice: for the conditions the query may hold and for the sealing of the
    // rows. Both must follow the same answer, or a requester could filter by one form of the id
    // and receive the other.
    const bool seesIDs = Base->IsAdministrator(k);
    auto [query, qerr] = reports::UsageQuery(req, seesIDs, Base->APP_NAME);
    if (qerr) return Value(Base->ErrorResultInfo(qerr.Text()));
    auto [page, err] = reports::ReadGridPage(AclConnection(*Base), "acl_log", query.Where, query.Order, req.Skip, req.Take);
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    // Log rows carry the session id under "sessionid" and have no second key to seal, whereas
    // session rows need both "_id" and "id" sealed.
    if (!seesIDs)
      if (auto serr = reports::SealSessionIDs(&page.Rows, Base->APP_NAME, "sessionid", {}))
        return Value(Base->ErrorResultInfo(serr.Text()));
    return Value(Base->SetResultInfo(false, "", Value(reports::GridAnswer(std::move(page.Rows), page.Total))));
  });
}

// Builds its query as GetAppUsageDetails does, so grid and workbook select the same records. The
// paging of the request is not used: a user on page 3 of the grid still gets the matches from the
// first one on.
Value AclActivityHandlers::GetAppUsageDetailsXLS(wefta::WebContext& k) {
  return ReportRoute(*Base, k, kUsageAccess, [&]() -> Value {
    auto [req, gridErr] = reports::ReadActivityGridRequest(k.JsonBody().Tree, k.JsonBody().Err);
    if (gridErr) return Value(Base->ErrorResultInfo(gridErr.Text()));
    auto [query, qerr] = reports::UsageQuery(req, Base->IsAdministrator(k), Base->APP_NAME);
    if (qerr) return Value(Base->ErrorResultInfo(qerr.Text()));
    auto [page, err] = reports::ReadGridPage(AclConnection(*Base), "acl_log", query.Where, query.Order, 0, 0, false);
    if (err) return Value(Base->ErrorResultInfo(err.Text()));

    xlsx::Workbook book;
    appshared::UsageWorkbookRules rules;
    rules.dateLayout = appshared::kShortMonthLongDate;
    rules.emptyWithoutTime = true;
    // Filling comes before saving, so a failure here is answered without a workbook having been
    // put in the download folder.
    if (auto werr = appshared::WriteUsageWorkbook(&book, page.Rows, rules)) return Value(Base->ErrorResultInfo(werr.Text()));
    return AnswerWorkbook(*Base, k, book, "Application Usage Details");
  });
}

// Lists sessions by two kinds of conditions: those on the session's own fields, from the filter
// tree, and those on what was done in the session, which SessionActivityConditions adds from the
// request together with the scope's logins.
Value AclActivityHandlers::GetUserLoginActivityList(wefta::WebContext& k) {
  return ReportRoute(*Base, k, kLoginActivityAccess, [&]() -> Value {
    auto [req, gridErr] = reports::ReadActivityGridRequest(k.JsonBody().Tree, k.JsonBody().Err);
    if (gridErr) return Value(Base->ErrorResultInfo(gridErr.Text()));
    const bool seesIDs = Base->IsAdministrator(k);
    dalven::ConnectionPtr acl = AclConnection(*Base);

    // The fields first: a refused field reads nothing.
    dalven::Filters tree = reports::TreeFilters(req.Filter, GridDialect::SessionTree);
    // Without a sort in the request the order falls back to "-created", the leading minus meaning
    // newest first. Sort keys name stored fields just as filters do, so both go through the check
    // below, against a set of fields that depends on whether the requester sees ids.
    const std::vector<std::string> order = reports::SortKeys(req.Sort, GridDialect::SessionTree, "-created");
    if (auto err = reports::CheckGridFields(tree, order, reports::SessionFieldsFor(seesIDs)))
      return Value(Base->ErrorResultInfo(err.Text()));

    // The logins and the checked tree go into SessionActivityConditions together, because the
    // conditions it returns are all that the page read receives. Without the logins, the sessions
    // of other applications' users would be listed too.
    auto [logins, uerr] = ScopeLogins(acl);
    if (uerr) return Value(Base->ErrorResultInfo(uerr.Text()));
    // Sessions with an audit record of one of the actions, and with one of the modules.
    auto [where, werr] = reports::SessionActivityConditions(acl, req, logins, tree);
    if (werr) return Value(Base->ErrorResultInfo(werr.Text()));

    auto [page, perr] = SessionGrid(*Base, seesIDs, where, order, req.Skip, req.Take);
    if (perr) return Value(Base->ErrorResultInfo(perr.Text()));
    return Value(Base->SetResultInfo(false, "", Value(page)));
  });
}

// Reads the same sessions as GetUserLoginActivityList, but takes the filter entries by position
// and adds no conditions on actions or modules. On success the page goes out bare, while a failure
// keeps the envelope.
Value AclActivityHandlers::GetUserLoginActivityList2(wefta::WebContext& k) {
  return ReportRoute(*Base, k, kLoginActivityAccess, [&]() -> Value {
    auto [req, gridErr] = reports::ReadActivityGridRequest(k.JsonBody().Tree, k.JsonBody().Err);
    if (gridErr) return Value(Base->ErrorResultInfo(gridErr.Text()));
    const bool seesIDs = Base->IsAdministrator(k);
    // One or two entries by position, with "eq" (lower case) deciding the two-entry equality.
    dalven::Filters where = reports::TreeFilters(req.Filter, GridDialect::OlderPositional);
    const std::vector<std::string> order = reports::SortKeys(req.Sort, GridDialect::OlderPositional, "-created");
    if (auto err = reports::CheckGridFields(where, order, reports::SessionFieldsFor(seesIDs)))
      return Value(Base->ErrorResultInfo(err.Text()));

    // The scope's condition joins the list after the field check, which therefore judges just what
    // the client sent.
    auto [logins, uerr] = ScopeLogins(AclConnection(*Base));
    if (uerr) return Value(Base->ErrorResultInfo(uerr.Text()));
    where.push_back(dalven::InList("loginid", logins));
    auto [page, perr] = SessionGrid(*Base, seesIDs, where, order, req.Skip, req.Take);
    if (perr) return Value(Base->ErrorResultInfo(perr.Text()));
    return Value(page);
  });
}

// Gathers the choices for the login activity's filters from two databases. The answer is complete
// or a failure: one failed read ends the request, so a client never has to tell an empty list from
// an unread one.
Value AclActivityHandlers::GetUserLoginActivityReferences(wefta::WebContext& k) {
  return ReportRoute(*Base, k, kLoginActivityAccess, [&]() -> Value {
    // The regions come from the application's own database, the accounts, roles and actions from
    // the access-control one. Both connections are used through their pointers below, so a null
    // one has to be answered here.
    dalven::ConnectionPtr app = Base->Ctx ? Base->Ctx->Connection : nullptr;
    dalven::ConnectionPtr acl = AclConnection(*Base);
    if (!app || !acl) return Value(Base->ErrorResultInfo("No connection"));
    M out;
    M blank;
    // A default session turned into a map gives the client the record's field names with blank
    // values.
    if (auto err = toolkit::StructToM(Value(acl::v2::Session()), &blank)) return Value(Base->ErrorResultInfo(err.Text()));
    out.Set("LoginActivity", Value(blank));

    std::vector<webcb::RegionModel> regions;
    if (auto err = appshared::ReadAll(app->NewQuery()->From("Region"), &regions))
      return Value(Base->ErrorResultInfo(err.Text()));
    out.Set("CountryList", Value(regions));

    // The accounts and roles to filter by: web-cb's own (those holding a web-cb role, and its roles).
    auto [users, uerr] =
        appshared::ReadAll(acl, "acl_users", {appshared::AccountsOf(appshared::Application::WebCb)}, {}, {"loginid", "fullname"});
    if (uerr) return Value(Base->ErrorResultInfo(uerr.Text()));
    List loginIDs, fullNames;
    // The two lists run in parallel: position i in both belongs to the same account. Sorting one,
    // or removing blanks or duplicates from it, would pair login ids with the wrong names.
    for (const auto& u : users) {
      loginIDs.emplace_back(u.GetString("loginid"));
      fullNames.emplace_back(u.GetString("fullname"));
    }
    out.Set("LoginIDList", Value(std::move(loginIDs)));
    out.Set("FullNameList", Value(std::move(fullNames)));

    std::vector<acl::v2::Group> groups;
    if (auto err = appshared::ReadAll(acl->NewQuery()->From("acl_groups"), &groups))
      return Value(Base->ErrorResultInfo(err.Text()));
    // All groups are read and the foreign ones removed in memory, because RoleBelongsTo decides by
    // the role's id. It is given the same application as AccountsOf above, so the roles offered
    // match the accounts offered.
    std::erase_if(groups, [](const acl::v2::Group& g) {
      return !appshared::RoleBelongsTo(g.ID, appshared::Application::WebCb);
    });
    out.Set("UserRolesList", Value(groups));

    auto [lists, aerr] = appshared::ReadActionLists(acl, Base->APP_NAME);
    if (aerr) return Value(Base->ErrorResultInfo(aerr.Text()));
    out.Set("ActionList", Value(std::move(lists.actions)));
    out.Set("ModuleList", Value(std::move(lists.modules)));
    return Value(Base->SetResultInfo(false, "", Value(out)));
  });
}

// Serves the sessions through OlderListQuery, which supplies both the conditions and the order. As
// in GetUserLoginActivityList2, the page is answered without the envelope.
Value AclActivityHandlers::GetUserLoginActivityList2Old(wefta::WebContext& k) {
  return ReportRoute(*Base, k, kLoginActivityAccess, [&]() -> Value {
    auto [req, gridErr] = reports::ReadActivityGridRequest(k.JsonBody().Tree, k.JsonBody().Err);
    if (gridErr) return Value(Base->ErrorResultInfo(gridErr.Text()));
    const bool seesIDs = Base->IsAdministrator(k);
    auto [query, qerr] = reports::OlderListQuery(req, seesIDs);
    if (qerr) return Value(Base->ErrorResultInfo(qerr.Text()));
    auto [users, uerr] = reports::UsersInScope(AclConnection(*Base), kWebcbRolePrefix, {"loginid"});
    if (uerr) return Value(Base->ErrorResultInfo(uerr.Text()));
    // The login condition must be in the list before AndList wraps it: if the request gave two
    // conditions, the read receives a single one that requires all three.
    query.Where.push_back(dalven::InList("loginid", reports::LoginIDsOf(users, true)));
    auto [page, perr] = SessionGrid(*Base, seesIDs, {dalven::AndList(query.Where)}, query.Order, req.Skip, req.Take);
    if (perr) return Value(Base->ErrorResultInfo(perr.Text()));
    return Value(page);
  });
}

// Lists the log's actions for the condition in the request. An administrator may put the condition
// on a stored field of the log; anyone else must name one session by its handle and reads the
// actions of that session alone.
Value AclActivityHandlers::GetDetailLogBasedOnSession(wefta::WebContext& k) {
  return ReportRoute(*Base, k, kLoginActivityAccess, [&]() -> Value {
    const auto& body = k.JsonBody();
    if (body.Err) return Value(Base->ErrorResultInfo(body.Err.Text()));
    auto [req, gridErr] = reports::ReadActivityGridRequest(body.Tree, body.Err);
    if (gridErr) return Value(Base->ErrorResultInfo(gridErr.Text()));
    const bool seesIDs = Base->IsAdministrator(k);
    dalven::Filters where;
    dalven::FilterPtr condition = reports::SessionLogCondition(req);
    // The answer for a non-administrator whose request names no usable session. A missing
    // condition, another field, a handle that does not open and a session outside the scope all
    // look the same to the client.
    const Value empty(M{{"Data", Value(List{})}, {"Total", Value(int64_t(0))}});
    if (seesIDs) {
      // With no condition the administrator's page runs over the whole log. The field check
      // matters in this branch because the field name comes from the client; in the other branch
      // it is fixed to "sessionid".
      if (condition) where.push_back(condition);
      if (auto err = reports::CheckGridFields(where, {}, reports::AuditLogStoredKeys()))
        return Value(Base->ErrorResultInfo(err.Text()));
    } else {
      // Anyone else reads the actions of one session, named by a handle of a session of the scope.
      if (!condition || condition->Field != "sessionid") return empty;
      // The handle is taken from the first filter entry, relying on a non-null condition having
      // come from that entry. The client's condition itself is then discarded: the query gets a
      // plain equality on the opened id, whatever operator was sent.
      const std::string id = SessionOfHandle(*Base, req.Filter.Filters[0].Value);
      if (id.empty()) return empty;
      where.push_back(dalven::Eq("sessionid", Value(id)));
    }
    // The order is fixed to the access time, oldest first as there is no leading minus, so that a
    // session reads as a sequence of steps. A sort in the request has no effect.
    auto [page, err] = reports::ReadGridPage(AclConnection(*Base), "acl_log", where, {"dateaccess"}, req.Skip, req.Take);
    // From here on a failure is answered as its bare text, not in the envelope used above.
    if (err) return Value(err.Text());
    std::vector<reports::AuditLogRow> rows;
    rows.reserve(page.Rows.size());
    for (const auto& r : page.Rows) {
      auto [row, rerr] = reports::AuditLogRowOf(r);
      if (rerr) return Value(rerr.Text());
      // Sealing works on the converted record, one row at a time. A single row that cannot be
      // converted or sealed ends the request, so no partial page goes out.
      if (!seesIDs) {
        auto [handle, herr] = appshared::SealSessionHandle(Base->APP_NAME, row.SessionID);
        if (herr) return Value(herr.Text());
        row.SessionID = handle;
      }
      rows.push_back(std::move(row));
    }
    return Value(M{{"Data", Value(rows)}, {"Total", Value(page.Total)}});
  });
}

// Exports all matching sessions of the scope, without the request's paging. The administrator's
// right still decides which conditions SessionExportQuery accepts, but not how the ids appear in
// the cells.
Value AclActivityHandlers::ExportXLSUserLoginActivity(wefta::WebContext& k) {
  return ReportRoute(*Base, k, kLoginActivityAccess, [&]() -> Value {
    auto [req, gridErr] = reports::ReadActivityGridRequest(k.JsonBody().Tree, k.JsonBody().Err);
    if (gridErr) return Value(Base->ErrorResultInfo(gridErr.Text()));
    for (auto& e : req.Filter.Filters) e.Filters.clear();  // every entry by itself
    const bool seesIDs = Base->IsAdministrator(k);
    auto [query, qerr] = reports::SessionExportQuery(req, seesIDs);
    if (qerr) return Value(Base->ErrorResultInfo(qerr.Text()));
    auto [logins, uerr] = ScopeLogins(AclConnection(*Base));
    if (uerr) return Value(Base->ErrorResultInfo(uerr.Text()));
    // The scope is added to the conditions built from the request, so a filter on a login outside
    // the application matches nothing.
    query.Where.push_back(dalven::InList("loginid", logins));
    auto [page, err] = reports::ReadGridPage(AclConnection(*Base), "acl_sessions", query.Where, query.Order, 0, 0, false);
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    // A workbook leaves the server: its "Session Id" cells hold sealed handles for everyone, the
    // administrators too, never the ids a session's holder signs in with. The log workbook opens them.
    if (auto serr = reports::SealSessionIDs(&page.Rows, Base->APP_NAME, "_id", {"id"}))
      return Value(Base->ErrorResultInfo(serr.Text()));
    xlsx::Workbook book;
    reports::SessionsWorkbookRules rules;
    rules.dateLayout = appshared::kShortMonthLongDate;
    rules.localTimes = true;
    rules.emptyWithoutTime = true;
    if (auto werr = reports::WriteSessionsWorkbook(&book, page.Rows, rules)) return Value(Base->ErrorResultInfo(werr.Text()));
    return AnswerWorkbook(*Base, k, book, "Application Audit Trail");
  });
}

// Writes one session's actions under a header taken from the request. The session is settled
// first, since its id decides whether the log is read at all.
Value AclActivityHandlers::ExportXLSUserLoginActivityLog(wefta::WebContext& k) {
  return ReportRoute(*Base, k, kLoginActivityAccess, [&]() -> Value {
    const auto& body = k.JsonBody();
    if (body.Err) return Value(Base->ErrorResultInfo(body.Err.Text()));
    auto [req, gridErr] = reports::ReadActivityGridRequest(body.Tree, body.Err);
    if (gridErr) return Value(Base->ErrorResultInfo(gridErr.Text()));
    const bool seesIDs = Base->IsAdministrator(k);
    auto [query, qerr] = reports::LogExportQuery(req, seesIDs);
    if (qerr) return Value(Base->ErrorResultInfo(qerr.Text()));
    // The header's fields come from the posted body, not from the stored session, and go into the
    // workbook as sent. The id resolved below selects the actions and is not written back to the
    // header.
    reports::SessionHeader header = reports::SessionHeaderOf(body.Tree);
    // A handle (of a grid or of the sessions workbook) names its session for everyone; an administrator
    // may also name the session by its id.
    const std::string opened = SessionOfHandle(*Base, header.id);
    // A handle that opens to S1 gives S1 to everyone. A plain id S2 does not open: an
    // administrator then gets S2 as sent, anyone else the empty id.
    const std::string id = !opened.empty() || !seesIDs ? opened : header.id;
    std::vector<M> actions;
    // A non-administrator without a session skips the read and still receives a workbook, with the
    // header and no actions. An administrator's query runs in either case, held to the id by the
    // equality below.
    if (seesIDs || !id.empty()) {
      query.Where.push_back(dalven::Eq("sessionid", Value(id)));
      auto [page, err] = reports::ReadGridPage(AclConnection(*Base), "acl_log", query.Where, query.Order, 0, 0, false);
      if (err) return Value(Base->ErrorResultInfo(err.Text()));
      // The page ends with this block, so its rows are moved out to the list that the workbook is
      // written from.
      actions = std::move(page.Rows);
    }
    xlsx::Workbook book;
    reports::LogWorkbookRules rules;
    rules.dateLayout = appshared::kShortMonthLongDate;
    rules.emptyWithoutTime = true;
    if (auto werr = reports::WriteLogWorkbook(&book, header, actions, rules)) return Value(Base->ErrorResultInfo(werr.Text()));
    return AnswerWorkbook(*Base, k, book, "Application Audit Trails Details");
  });
}

}  // namespace webcb::controllers
