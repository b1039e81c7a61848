// The older login activity list, the action log of one session, and the two login activity workbooks.
#include <set>

#include "apps/duv-ev/controllers/access_reports/acl_report_handlers.h"
#include "apps/duv-ev/controllers/access_reports/activity_grid.h"
#include "apps/duv-ev/controllers/access_reports/report_families.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/shared/session_handles.h"
#include "apps/shared/session_log.h"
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

const char* kSessionLogAccess = "APPLICATIONAUDITTRAIL";

std::string LogText(const M& m, const char* key) {
  Value v = m.Get(key);
  return v.IsString() ? v.Str() : std::string();
}

// Decides which actions the log workbook shows. Old "5" and new "7" is kept; "5" and "5" is
// dropped as no change. Equal values stay only when both are "-" and whatchanged is "-" too.
// Missing values read as empty texts, so a row with neither value is dropped.
bool LogRowKept(const M& r) {
  const std::string oldValue = LogText(r, "oldvalue"), newValue = LogText(r, "newvalue");
  if (oldValue != newValue) return true;
  return oldValue == "-" && LogText(r, "whatchanged") == "-";
}

}  // namespace

// The scope depends on IsRoot alone, whatever the flag says. Logins and error come back together,
// so a caller has to look at the error before it uses the list as a filter.
std::pair<List, toolkit::Error> AclReportHandlers::OlderScopeLogins(wefta::WebContext& k, bool) const {
  // Every duv-ev user for a duv-ev administrator; the users of the key's application for anyone else,
  // an administrator of that application included.
  std::string prefix = "SS_";
  if (!Base->IsRoot(k)) {
    const std::string key = Base->PageKey(k).value_or("");
    // The closing underscore ends the application id: "SS_APP_X1_" does not also match the users
    // of an application "X12".
    prefix = "SS_APP_" + (key.empty() ? std::string() : Base->Open(key).first) + "_";
  }
  auto [users, err] = UsersInScope(prefix, {"loginid"});
  List logins;
  for (const auto& u : users) logins.emplace_back(LogText(u, "loginid"));
  return {logins, err};
}

// Works in two steps: the text sent becomes an id, and for anyone but root the session is then
// read back within the caller's scope. An empty result covers a text that does not open, a failed
// login read and a session read that returns an error; callers are not told which.
std::string AclReportHandlers::SessionOfRequest(wefta::WebContext& k, bool seesIDs, const std::string& sent) const {
  // A handle (of a grid or of the sessions workbook) names its session for everyone; an administrator
  // may also name the session by its id.
  auto [opened, oerr] = appshared::OpenSessionHandle(Base->APP_NAME, sent);
  const bool root = Base->IsRoot(k);
  // An opened handle comes first. The text itself counts as an id only for root or a caller with
  // seesIDs; from anyone else, a plain session id becomes empty here.
  const std::string id = !oerr && !opened.empty() ? opened : (seesIDs || root ? sent : std::string());
  // Root's id goes back without a look at the store, so it may name a session that does not exist.
  if (root) return id;
  if (id.empty()) return std::string();
  auto [logins, lerr] = OlderScopeLogins(k, false);
  if (lerr) return std::string();
  dalven::ConnectionPtr acl = Base->AclCtx ? Base->AclCtx->Connection : nullptr;
  // Id and login have to match in one session. seesIDs does not lift this check; it only allows
  // the session to be named by its plain id.
  auto [session, serr] =
      ReadFirst(acl, "acl_sessions", {dalven::Eq("_id", Value(id)), dalven::InList("loginid", logins)});
  return serr ? std::string() : id;
}

// Runs its query by hand instead of through ReadAll, because the rows of one page and the count
// both come from the same cursor.
Value AclReportHandlers::GetUserLoginActivityList2Old(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, kSessionLogAccess, Right::Read);
    if (!gate) return gate.Answer;

    auto [req, gridErr] = reports::ReadActivityGridRequest(k.JsonBody().Tree, k.JsonBody().Err);
    if (gridErr) return Value(Base->ErrorResultInfo(gridErr.Text()));
    const std::string key = Base->PageKey(k).value_or("");
    const bool seesIDs = SeesSessionIDs(k, key.empty() ? std::string() : Base->Open(key).first);
    auto [logins, uerr] = OlderScopeLogins(k, seesIDs);
    if (uerr) return Value(Base->ErrorResultInfo(uerr.Text()));

    auto [query, qerr] = appshared::reports::OlderListQuery(req, seesIDs);
    if (qerr) return Value(Base->ErrorResultInfo(qerr.Text()));
    // The client's filters are moved out and the scope in-list is added to them, so they can
    // narrow the scope but not replace it.
    dalven::Filters where = std::move(query.Where);
    // A reference into query, which therefore has to stay alive until the order has been given to
    // q.
    const std::vector<std::string>& order = query.Order;
    where.push_back(dalven::InList("loginid", logins));

    dalven::ConnectionPtr acl = Base->AclCtx ? Base->AclCtx->Connection : nullptr;
    if (!acl) return Value(Base->ErrorResultInfo("No connection to the access-control database"));
    auto q = acl->NewQuery()->From("acl_sessions")->Where(where)->Skip(req.Skip)->Take(req.Take);
    if (!order.empty()) q->Order(order);
    auto [cur, cerr] = q->Cursor();
    // A missing cursor without an error counts as a failure too. q is closed here because this
    // return does not reach the closing calls below.
    if (cerr || !cur) {
      q->Close();
      return Value(Base->ErrorResultInfo(cerr ? cerr.Text() : "No cursor"));
    }
    std::vector<M> rows;
    toolkit::Error ferr = cur->Fetch(&rows, 0, false);
    // The count is taken while the cursor is still open. Cursor and query are closed before the
    // fetch error is looked at, so that return leaves neither open.
    const int64_t total = cur->Count();
    cur->Close();
    q->Close();
    if (ferr) return Value(Base->ErrorResultInfo(ferr.Text()));
    // Sealed before the rows are moved into data; a failure here sends none of them.
    if (!seesIDs)
      if (auto err = SealSessionIDs(&rows, "_id", {"id"})) return Value(Base->ErrorResultInfo(err.Text()));
    List data;
    for (auto& r : rows) data.emplace_back(std::move(r));
    M page;
    page.Set("Data", Value(std::move(data)));
    page.Set("Total", Value(total));
    return Value(page);
  });
}

// There are two ways in. A caller with seesIDs reads the log with an optional condition, held to
// its own application unless it is root. Anyone else has to name one session by its handle and
// otherwise gets an empty page.
Value AclReportHandlers::GetDetailLogBasedOnSession(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, kSessionLogAccess, Right::Read);
    if (!gate) return gate.Answer;

    const auto& body = k.JsonBody();
    // The body is tested here because the decoder below returns only a request and has no error to
    // report.
    if (body.Err) return Value(Base->ErrorResultInfo(body.Err.Text()));
    if (!body.Tree.IsMap()) return Value(Base->ErrorResultInfo("The request body is not a JSON object"));
    const ActivityGridRequest req = reports::DecodeActivityGridRequest(body.Tree);
    const std::string key = Base->PageKey(k).value_or("");
    const bool seesIDs = SeesSessionIDs(k, key.empty() ? std::string() : Base->Open(key).first);

    dalven::Filters where;
    // May be null, which means the request sets no condition; condition keeps that answer for both
    // branches.
    dalven::FilterPtr first = appshared::reports::SessionLogCondition(req);
    const bool condition = first != nullptr;
    // Has the same two keys as a full page, so a session the caller may not read looks like one
    // without actions.
    const auto empty = [&]() { return Value(M{{"Data", Value(List{})}, {"Total", Value(int64_t(0))}}); };
    if (seesIDs) {
      if (condition) {
        where.push_back(first);
        // Runs while where holds nothing but the client's condition, so the group filter added
        // afterwards is not compared with the stored keys.
        if (auto err = reports::CheckGridFields(where, {}, reports::AuditLogStoredKeys()))
          return Value(Base->ErrorResultInfo(err.Text()));
      }
      // An application's administrator reads the actions of its own application's roles only.
      if (!Base->IsRoot(k)) where.push_back(dalven::Startwith("group", "SS_APP_" + Base->Open(key).first + "_"));
    } else {
      // Anyone else reads one session's actions, named by a handle of the key's application's session.
      if (!condition || req.Filter.Filters[0].Field != "sessionid") return empty();
      // Only the value of the first entry is used. Its operator and further entries have no
      // effect, because an equality on the resolved id takes the place of the condition built
      // above.
      const std::string id = SessionOfRequest(k, false, req.Filter.Filters[0].Value);
      if (id.empty()) return empty();
      where.push_back(dalven::Eq("sessionid", Value(id)));
    }

    dalven::ConnectionPtr acl = Base->AclCtx ? Base->AclCtx->Connection : nullptr;
    if (!acl) return Value(std::string("No connection to the access-control database"));
    auto q = acl->NewQuery()->From("acl_log")->Order({"dateaccess"})->Skip(req.Skip)->Take(req.Take);
    // where is empty only for root without a condition; that request pages through the whole log
    // in the order of dateaccess.
    if (!where.empty()) q->Where(where);
    auto [cur, cerr] = q->Cursor();
    if (cerr || !cur) {
      q->Close();
      // Read failures of the log go out as the text from UserMessage, not through ErrorResultInfo
      // as in the older list.
      return Value(Base->UserMessage(cerr ? cerr.Text() : std::string("No cursor")));
    }
    std::vector<M> rows;
    toolkit::Error ferr = cur->Fetch(&rows, 0, false);
    const int64_t total = cur->Count();
    cur->Close();
    q->Close();
    if (ferr) return Value(Base->UserMessage(ferr.Text()));
    List data;
    for (const auto& r : rows) {
      M row = appshared::reports::LogRow(r, "Id");
      if (!seesIDs) {
        // The session id is a field of the log row here, so it is sealed row by row. One failure
        // ends the request, so no page goes out with a plain id in it.
        auto [handle, herr] = appshared::SealSessionHandle(Base->APP_NAME, row.GetString("SessionID"));
        if (herr) return Value(Base->UserMessage(herr.Text()));
        row.Set("SessionID", Value(handle));
      }
      data.emplace_back(row);
    }
    M page;
    page.Set("Data", Value(std::move(data)));
    page.Set("Total", Value(total));
    return Value(page);
  });
}

// Exports the sessions that match the filter and lie within the caller's scope. The request's Skip
// and Take are not handed to ReadAll, unlike in the on-screen list.
Value AclReportHandlers::ExportXLSUserLoginActivity(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, kSessionLogAccess, Right::Read);
    if (!gate) return gate.Answer;

    auto [req, gridErr] = reports::ReadActivityGridRequest(k.JsonBody().Tree, k.JsonBody().Err);
    if (gridErr) return Value(Base->ErrorResultInfo(gridErr.Text()));
    for (auto& e : req.Filter.Filters) e.Filters.clear();  // the sessions workbook takes every entry by itself
    const std::string key = Base->PageKey(k).value_or("");
    const bool seesIDs = SeesSessionIDs(k, key.empty() ? std::string() : Base->Open(key).first);
    auto [logins, uerr] = OlderScopeLogins(k, seesIDs);
    if (uerr) return Value(Base->ErrorResultInfo(uerr.Text()));

    // seesIDs has a say only in how the filter and order are built; the sealing below happens
    // whatever its value.
    auto [query, qerr] = appshared::reports::SessionExportQuery(req, seesIDs);
    if (qerr) return Value(Base->ErrorResultInfo(qerr.Text()));
    query.Where.push_back(dalven::InList("loginid", logins));
    dalven::ConnectionPtr acl = Base->AclCtx ? Base->AclCtx->Connection : nullptr;
    auto [sessions, rerr] = ReadAll(acl, "acl_sessions", query.Where, query.Order);
    if (rerr) return Value(Base->ErrorResultInfo(rerr.Text()));
    // A workbook leaves the server: its "Session Id" cells hold sealed handles for everyone, the
    // administrators too, never the ids a session's holder signs in with. The log workbook opens them.
    if (auto err = SealSessionIDs(&sessions, "_id", {"id"})) return Value(Base->ErrorResultInfo(err.Text()));

    xlsx::Workbook book;
    if (auto werr = appshared::reports::WriteSessionsWorkbook(&book, sessions, {}))
      return Value(Base->ErrorResultInfo(werr.Text()));
    return AnswerStampedReport(k, book, "Application Audit Trail", toolkit::Time::Now().Local(),
                               "ExportXLSUserLoginActivity");
  });
}

// The header block is taken from the request body and only the actions come from the store, so the
// header shows what the client sent.
Value AclReportHandlers::ExportXLSUserLoginActivityLog(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, kSessionLogAccess, Right::Read);
    if (!gate) return gate.Answer;

    const auto& body = k.JsonBody();
    if (body.Err) return Value(Base->ErrorResultInfo(body.Err.Text()));
    if (!body.Tree.IsMap()) return Value(Base->ErrorResultInfo("The request body is not a JSON object"));
    const ActivityGridRequest req = reports::DecodeActivityGridRequest(body.Tree);
    const appshared::reports::SessionHeader header = appshared::reports::SessionHeaderOf(body.Tree);
    const std::string key = Base->PageKey(k).value_or("");
    const bool seesIDs = SeesSessionIDs(k, key.empty() ? std::string() : Base->Open(key).first);

    auto [query, qerr] = appshared::reports::LogExportQuery(req, seesIDs);
    if (qerr) return Value(Base->ErrorResultInfo(qerr.Text()));
    // The session's actions: for anyone but an administrator only of a handle that opens to a session
    // of the key's application's users; otherwise the header block alone.
    const std::string sessionID = SessionOfRequest(k, seesIDs, header.id);
    std::vector<M> actions;
    // With seesIDs the read runs even for an empty id and then asks for records whose sessionid is
    // the empty text. For anyone else an empty id means the session was refused, and the log is
    // not read.
    if (seesIDs || !sessionID.empty()) {
      query.Where.push_back(dalven::Eq("sessionid", Value(sessionID)));
      dalven::ConnectionPtr acl = Base->AclCtx ? Base->AclCtx->Connection : nullptr;
      auto [rows, rerr] = ReadAll(acl, "acl_log", query.Where, query.Order);
      if (rerr) return Value(Base->ErrorResultInfo(rerr.Text()));
      actions = std::move(rows);
    }

    xlsx::Workbook book;
    appshared::reports::LogWorkbookRules rules;
    rules.expiryLabel = "Expiry Date";
    // Rows without a change are left out here, while the on-screen log does not apply this test,
    // so the workbook may hold fewer actions than the page for the same session.
    rules.keep = LogRowKept;
    if (auto werr = appshared::reports::WriteLogWorkbook(&book, header, actions, rules))
      return Value(Base->ErrorResultInfo(werr.Text()));
    return AnswerStampedReport(k, book, "Application Audit Trails Details", toolkit::Time::Now().Local(),
                               "ExportXLSUserLoginActivityLog");
  });
}

}  // namespace duvev::controllers
