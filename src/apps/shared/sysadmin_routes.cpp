/*
 * Answers administration data routes: a gate that refuses a request or lets it go on, a delete
 * sequence, and lists of accounts, roles and sessions. Rows come from a cursor in FoundListAnswer
 * or from the queries of SessionListAnswer, and leave through ListAnswer, which turns them and any
 * read error into a ResultInfo. The Own variants narrow the rows to one application by its roles.
 * Session ids are sealed before their rows reach ListAnswer.
 */
#include "apps/shared/sysadmin_routes.h"

#include <set>
#include <tuple>
#include <utility>

#include "apps/shared/activity_reads.h"
#include "apps/shared/create_result.h"
#include "apps/shared/grid_paging.h"
#include "apps/shared/store_reads.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "toolkit/convert.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace appshared::sysadmin {

toolkit::Value RefusalIn(Refusal form, const std::string& message) {
  switch (form) {
    case Refusal::CreateResult: return toolkit::Value(CreateResult(false, toolkit::Value(), message));
    case Refusal::Reset: return toolkit::Value(toolkit::M{{"message", message}, {"success", false}});
    case Refusal::ResultInfo: break;
  }
  // ResultInfo breaks out of the switch to here, so the function also returns an answer for a
  // value outside the enum.
  ResultInfo r;
  r.IsError = true;
  r.Message = message;
  return toolkit::Value(r);
}

std::optional<toolkit::Value> AdminGate(const AdminRule& rule, wefta::WebContext& k, Refusal form) {
  // Set before either check, so that a refusal goes out as JSON too. The session is checked first
  // because the administrator rule is asked only about a request with an active session.
  k.Config.OutputType = wefta::OutputJson;
  if (!rule.SessionActive(k)) return RefusalIn(form, rule.SessionRefusal);
  if (!rule.IsAdministrator(k)) return RefusalIn(form, kAccessDenied);
  return std::nullopt;
}

std::string Text(const toolkit::M& body, const std::string& key) {
  const toolkit::Value* v = body.Find(key);
  if (!v || v->IsNil()) return std::string();
  return toolkit::ToString(*v);
}

Stored Classify(const toolkit::Error& readErr) {
  if (!readErr) return {true, {}};
  // The match is on the phrase and its case: an error worded "not found" would count as a failed
  // read, and callers would stop instead of treating the record as new.
  if (readErr.Text().find("Not found") != std::string::npos) return {false, {}};
  return {false, readErr};
}

bool ReadPayload(wefta::WebContext& k, toolkit::M* body, ResultInfo* answer) {
  toolkit::Error err = k.GetPayload(body);
  if (!err) return true;
  answer->Message = "get payload found : " + err.Text();
  return false;
}

toolkit::Value DeleteByID(wefta::WebContext& k, const DeleteRoute& route,
                          const std::function<toolkit::Error(const std::string& id)>& remove) {
  ResultInfo ri;
  ri.IsError = true;
  ri.Message = route.startMessage;
  toolkit::M body;
  if (!ReadPayload(k, &body, &ri)) return toolkit::Value(ri);
  const std::string id = Text(body, route.idKey);
  if (id.empty()) {
    ri.Message = route.missingMessage;
  } else if (toolkit::Error err = remove(id)) {
    ri.Message = route.failurePrefix + err.Text();
  } else {
    ri.IsError = false;
  }
  return toolkit::Value(ri);
}

ResultInfo ListAnswer(const std::string& message, std::vector<toolkit::M> rows, bool started, const toolkit::Error& err) {
  ResultInfo r;
  r.IsError = true;
  // The text of err is not shown for a query that did not start; the caller sees only this fixed
  // message.
  if (!started) {
    r.Message = "109. Cursor found error";
    r.Data = toolkit::Value(toolkit::M());
    return r;
  }
  if (err) {
    r.Message = "115. " + err.Text();
    return r;
  }
  toolkit::List list;
  list.reserve(rows.size());
  for (toolkit::M& row : rows) {
    // Both the account and the session lists pass here, so a new list built through ListAnswer
    // loses its passwords as well.
    row.Unset("password");
    list.push_back(toolkit::Value(std::move(row)));
  }
  r.IsError = false;
  r.Message = message;
  r.Total = static_cast<int64_t>(list.size());
  r.Data = toolkit::Value(std::move(list));
  return r;
}

ResultInfo FoundListAnswer(const std::string& message, std::pair<dalven::CursorPtr, toolkit::Error> found,
                           const std::function<bool(const toolkit::M& row)>& keep) {
  auto& [cur, err] = found;
  // A null cursor without an error counts as a query that did not start.
  if (err || !cur) return ListAnswer(message, {}, false, err);
  std::vector<toolkit::M> rows;
  toolkit::Error ferr = cur->Fetch(&rows, 0, false);
  cur->Close();
  // Filtering comes before ListAnswer so that Total counts the kept rows: 10 fetched and 4 kept
  // gives 4.
  if (keep) std::erase_if(rows, [&](const toolkit::M& row) { return !keep(row); });
  return ListAnswer(message, std::move(rows), true, ferr);
}

namespace {

// One role of the application is enough here, while ManagesAccountOf asks that every group be its
// own; an account shared by two applications is therefore listed by both, yet changed by neither.
bool HoldsRoleOf(const toolkit::M& account, Application app) {
  const toolkit::Value groups = account.Get("groups");
  if (!groups.IsList()) return false;
  for (const toolkit::Value& g : groups.Items())
    if (g.IsString() && RoleBelongsTo(g.Str(), app)) return true;
  return false;
}

}  // namespace

ResultInfo OwnAccountsAnswer(const std::string& message, std::pair<dalven::CursorPtr, toolkit::Error> found,
                             Application app) {
  return FoundListAnswer(message, std::move(found), [app](const toolkit::M& row) { return HoldsRoleOf(row, app); });
}

ResultInfo OwnRolesAnswer(const std::string& message, std::pair<dalven::CursorPtr, toolkit::Error> found,
                          Application app) {
  return FoundListAnswer(message, std::move(found),
                         [app](const toolkit::M& row) { return RoleBelongsTo(row.GetString("_id"), app); });
}

ResultInfo OwnSessionsAnswer(wefta::WebContext& k, const dalven::ConnectionPtr& conn, Application app) {
  auto [accounts, err] = ReadAll(conn, "acl_users", {dalven::Startwith("groups", RolePrefix(app))}, {}, {"_id", "groups"});
  if (err) return ListAnswer("", {}, false, err);
  std::vector<std::string> ids;
  // The query's prefix filter only narrows the read; this role test decides which accounts count.
  for (const toolkit::M& a : accounts)
    if (HoldsRoleOf(a, app)) ids.push_back(a.GetString("_id"));
  // The pointer is passed even when ids is empty: an application without accounts then lists no
  // session, whereas a null pointer would list everyone's.
  return SessionListAnswer(k, conn, std::string(ApplicationName(app)), &ids);
}

ResultInfo SessionListAnswer(wefta::WebContext& k, const dalven::ConnectionPtr& conn, const std::string& application,
                             const std::vector<std::string>* onlyUsers) {
  static const std::vector<std::string> kSortable = {"loginid", "fullname", "created", "expired"};
  static const std::vector<std::string> kSearched = {"loginid", "fullname"};
  static constexpr const char* kTable = "acl_sessions";
  static constexpr const char* kMessage = "Get data session login";
  GridPageRequest req;
  if (toolkit::Error err = ReadGridPageRequest(k, kSortable, &req)) {
    ResultInfo r;
    r.IsError = true;
    r.Message = err.Text();
    return r;
  }
  if (!conn) return ListAnswer("", {}, false, toolkit::Error("No connection"));
  std::vector<toolkit::M> rows;
  bool started = false;
  if (req.Page <= 0) {
    toolkit::Error err = ReadAll(conn->NewQuery()->From(kTable)->Order({"-created"}), &rows, &started);
    // Without paging the whole table is read and narrowed in memory; the paged branch below
    // narrows in the store instead.
    if (onlyUsers) {
      const std::set<std::string> own(onlyUsers->begin(), onlyUsers->end());
      std::erase_if(rows, [&](const toolkit::M& row) { return !own.count(row.GetString("userid")); });
    }
    // A failed sealing becomes err, and ListAnswer then returns no rows, so an unsealed id does
    // not go out.
    if (!err) err = appshared::reports::SealSessionIDs(&rows, application, "_id", {"id"});
    return ListAnswer(kMessage, std::move(rows), started, err);
  }
  if (req.Sort.empty()) {
    req.Sort = "created";
    req.Desc = true;
  }
  GridPagePipelines p = PagePipelines(req, kSearched);
  // The account filter goes to the front of both pipelines, so that pages are cut from the
  // selected accounts' sessions and the count covers the same set. With 30 sessions of which 8 are
  // theirs, and no search text, Total is 8. An empty id list matches nothing.
  if (onlyUsers) {
    toolkit::List ids(onlyUsers->begin(), onlyUsers->end());
    const toolkit::Value own(toolkit::M{{"$match", toolkit::Value(toolkit::M{
                                                       {"userid", toolkit::Value(toolkit::M{{"$in", toolkit::Value(ids)}})}})}});
    p.Page.insert(p.Page.begin(), own);
    p.Count.insert(p.Count.begin(), own);
  }
  toolkit::Error err = ReadAll(conn->NewQuery()->From(kTable)->Command("pipe", toolkit::Value(p.Page)), &rows, &started);
  int64_t total = 0;
  // The count runs only after a good page read, since its result overwrites err and would hide an
  // earlier failure.
  if (started && !err) std::tie(total, err) = ReadGridCount(conn, kTable, p.Count);
  if (!err) err = appshared::reports::SealSessionIDs(&rows, application, "_id", {"id"});
  ResultInfo r = ListAnswer(kMessage, std::move(rows), started, err);
  if (r.IsError) return r;
  // ListAnswer set Total to the rows of this page; the count of the whole selection replaces it,
  // and the rows move into the page answer.
  r.Total = total;
  r.Data = toolkit::Value(GridPageAnswer(std::move(r.Data), total, p));
  return r;
}

// Empty pieces are kept: "a,,b" gives "a", "" and "b", and "a," gives "a" and "". The last push
// adds the text after the final comma, so the result has at least one piece.
std::vector<std::string> CommaPieces(const std::string& text) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t at; (at = text.find(',', from)) != std::string::npos; from = at + 1) parts.push_back(text.substr(from, at - from));
  parts.push_back(text.substr(from));
  return parts;
}

// Members are appended to *out without clearing it, so callers pass an empty vector. An empty list
// is valid and gives true; a missing key gives false.
bool ListOfTexts(const toolkit::M& body, const std::string& key, std::vector<std::string>* out) {
  const toolkit::Value* v = body.Find(key);
  if (!v || !v->IsList()) return false;
  for (const toolkit::Value& g : v->Items()) {
    if (!g.IsString()) return false;
    out->push_back(g.Str());
  }
  return true;
}

std::string OtherApplicationMessage(const std::string& what, const std::string& id) {
  return "Access denied: the " + what + " " + id + " is another application's; it is changed there or at the portal.";
}

}  // namespace appshared::sysadmin
