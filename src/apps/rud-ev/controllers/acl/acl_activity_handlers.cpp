// The access activity reports: the login activity list, its paged variants and the session log.
#include "apps/rud-ev/controllers/acl/acl_activity_handlers.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/acl/activity_grid.h"
#include "apps/shared/activity_grid.h"
#include "apps/shared/activity_reads.h"
#include "apps/shared/session_handles.h"
#include "apps/shared/session_log.h"
#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace {

namespace shared = appshared::reports;
namespace grid = controllers::activity;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// The access item whose read right each route in these handlers asks for.
constexpr const char* kActivityAccessID = "RBAPPLICATIONAUDITTRAIL";
// Passed to UsersInScope to select the users whose sessions the activity lists may show.
constexpr const char* kActivityRolePrefix = "RB_";

// An absent AclCtx gives a null connection instead of being dereferenced here.
dalven::ConnectionPtr ActivityConnection(const BaseController& b) { return b.AclCtx ? b.AclCtx->Connection : nullptr; }

// A missing key and a value that is not a string both read as empty text, so callers need no type
// check of their own.
std::string ActivityText(const M& m, const char* key) {
  const Value v = m.Get(key);
  return v.IsString() ? v.Str() : std::string();
}

// The body as a grid request under the grids' rule: a body that is no JSON object of the grid's kinds
// is refused before anything is read; without `Take` the first page, never every row.
std::pair<grid::GridRequest, toolkit::Error> ActivityRequest(wefta::WebContext& k) {
  return shared::ReadCheckedGridRequest(k.JsonBody());
}

// The conditions whose fields are stored keys; a combination keeps its stored members (one left: that
// one alone; none: nothing).
dalven::Filters StoredConditions(const dalven::Filters& conditions, const std::set<std::string>& keys) {
  // Recurses through and/or combinations, building new ones from the kept members instead of
  // changing the caller's filters. In And(Or(a, b), loginid) with a and b not stored, the inner
  // call returns nothing, the Or disappears, and loginid is left as the single condition.
  dalven::Filters out;
  for (const auto& f : conditions) {
    if (!f) continue;
    if (f->Op == dalven::OpAnd || f->Op == dalven::OpOr) {
      dalven::Filters members;
      dalven::SubFilters(*f, &members);
      dalven::Filters kept = StoredConditions(members, keys);
      if (kept.size() == 1)
        out.push_back(kept.front());
      else if (!kept.empty())
        out.push_back(f->Op == dalven::OpAnd ? dalven::AndList(kept) : dalven::OrList(kept));
      // A combination is finished here; the key test below is meant for conditions that carry a
      // field of their own.
      continue;
    }
    if (keys.count(f->Field)) out.push_back(f);
  }
  return out;
}

// Keeps the requested order of the sort keys. The leading '-' is removed for the lookup only:
// "-created" is looked up as "created" but stored with its sign. The empty test comes first so
// that k[0] is read only when there is a character.
std::vector<std::string> StoredSortKeys(const std::vector<std::string>& order, const std::set<std::string>& keys) {
  std::vector<std::string> out;
  for (const auto& k : order)
    if (keys.count(!k.empty() && k[0] == '-' ? k.substr(1) : k)) out.push_back(k);
  return out;
}

// The page of sessions answered as the grid record, with the ids sealed for whoever does not see them.
std::pair<M, toolkit::Error> SessionRecord(const BaseController& base, bool seesIDs, grid::GridPage page) {
  // Sealing comes before the answer is built, and a failure returns an empty record, so unsealed
  // ids do not leave along with the error.
  if (!seesIDs)
    if (auto err = shared::SealSessionIDs(&page.Rows, base.APP_NAME, "_id", {"id"})) return {M(), err};
  return {grid::GridAnswer(std::move(page.Rows), page.Total), toolkit::Error()};
}

// The working tables of the login activity list: the users in scope (login id and full name), and the
// full name and titles text by login id (the last record of a login id giving both).
struct ActivityScope {
  // users and logins get one entry for each user record, repeats included, while the maps hold one
  // entry per login id.
  std::vector<grid::ScopeUser> users;
  std::map<std::string, std::string> names, titles;
  List logins;
};

// Joins users to group titles in memory: the groups are read once into a map by id, then each
// user's group list is looked up there. On an error the scope comes back unfilled and must not be
// used.
std::pair<ActivityScope, toolkit::Error> ReadActivityScope(const dalven::ConnectionPtr& acl) {
  ActivityScope scope;
  auto [users, uerr] = shared::UsersInScope(acl, kActivityRolePrefix, {"loginid", "firstname", "lastname", "groups"});
  if (uerr) return {scope, uerr};
  auto [groups, gerr] = appshared::ReadAll(acl, "acl_groups", {}, {}, {"_id", "title"});
  if (gerr) return {scope, gerr};
  std::map<std::string, std::string> titleOf;
  for (const M& g : groups) titleOf[ActivityText(g, "_id")] = ActivityText(g, "title");
  for (const M& u : users) {
    const std::string login = ActivityText(u, "loginid");
    // The space is always added, so a user with only a first name gets a name that ends in a
    // blank.
    const std::string name = ActivityText(u, "firstname") + " " + ActivityText(u, "lastname");
    std::string titles;
    const Value list = u.Get("groups");
    if (list.IsList()) {
      bool first = true;
      for (const Value& g : list.Items()) {
        // A group id that is unknown or not text still takes its place in the list: with titles A
        // for g1 and B for g2, the groups g1, gx, g2 give "A,,B".
        auto found = g.IsString() ? titleOf.find(g.Str()) : titleOf.end();
        titles += (first ? "" : ",") + (found == titleOf.end() ? std::string() : found->second);
        first = false;
      }
    }
    scope.users.emplace_back(login, name);
    scope.names[login] = name;
    scope.titles[login] = titles;
    scope.logins.emplace_back(login);
  }
  return {std::move(scope), toolkit::Error()};
}

// The paged lists: the positional conditions on stored keys, the retail users' sessions, the page.
Value PagedSessions(BaseController& base, wefta::WebContext& k, bool countAll) {
  // Shared by both paged routes; countAll changes only where Total comes from, not which rows are
  // returned. The gate is the caller's task, so this must run inside GatedDataRoute.
  auto [req, rerr] = ActivityRequest(k);
  if (rerr) return Value(base.ErrorResultInfo(rerr.Text()));
  const bool seesIDs = base.IsAdministrator(k);
  // The usable fields depend on whether the caller is an administrator, and the same set limits
  // both the filter and the sort. A condition or sort key outside it is dropped without an error.
  const std::set<std::string> fields = shared::SessionFieldsFor(seesIDs);
  dalven::Filters where = StoredConditions(grid::PagedGridFilter(req.Filter), fields);
  const std::vector<std::string> order = StoredSortKeys(grid::PagedGridSort(req.Sort), fields);

  const dalven::ConnectionPtr acl = ActivityConnection(base);
  // The login ids in scope are added after the request's conditions have been reduced, so nothing
  // in the request can remove that restriction.
  auto [users, uerr] = shared::UsersInScope(acl, kActivityRolePrefix, {"loginid"});
  if (uerr) return Value(base.ErrorResultInfo(uerr.Text()));
  where.push_back(dalven::InList("loginid", shared::LoginIDsOf(users)));
  // The last argument is false when countAll is set, because the total is then taken from the
  // separate cursor below.
  auto [page, perr] = shared::ReadGridPage(acl, "acl_sessions", where, order, req.Skip, req.Take, !countAll);
  if (perr) return Value(base.ErrorResultInfo(perr.Text()));
  if (countAll) {
    // Every stored session, of every user and application.
    auto q = acl->NewQuery()->From("acl_sessions");
    auto [cur, cerr] = q->Cursor();
    // The query is closed on this path as well. The answer is the bare error text, not the
    // ErrorResultInfo record used by the other failures here.
    if (cerr || !cur) {
      q->Close();
      return Value(cerr ? cerr.Text() : std::string("No cursor"));
    }
    // The count is read while the cursor is still open, and before the page is moved into
    // SessionRecord.
    page.Total = cur->Count();
    cur->Close();
    q->Close();
  }
  auto [record, serr] = SessionRecord(base, seesIDs, std::move(page));
  if (serr) return Value(base.ErrorResultInfo(serr.Text()));
  return Value(record);
}

}  // namespace

// Unlike the paged variants, this list understands name fragments and regions, fills in names and
// group titles from the current user records, and wraps its answer with SetResultInfo.
Value AclActivityHandlers::GetUserLoginActivityList(wefta::WebContext& k) {
  return Base->GatedDataRoute(k, kActivityAccessID, Right::Read, GateAnswer::ResultInfo, [&]() -> Value {
    auto [req, rerr] = ActivityRequest(k);
    if (rerr) return Value(Base->ErrorResultInfo(rerr.Text()));
    const bool seesIDs = Base->IsAdministrator(k);
    const std::set<std::string> fields = shared::SessionFieldsFor(seesIDs);
    // Reduces the request itself to the permitted fields, so the filter and sort built from it
    // further down need no second check.
    shared::KeepStoredFields(&req, fields);
    const dalven::ConnectionPtr acl = ActivityConnection(*Base);

    auto [scope, err] = ReadActivityScope(acl);
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    // Full-name fragments name in-scope users; the region list is rud-ev's own selection.
    std::vector<std::string> fragments = std::move(req.FullName);
    // A moved-from vector has no guaranteed content. Clearing it makes sure
    // SessionActivityConditions sees no name fragments, which are handled here instead.
    req.FullName.clear();
    dalven::Filters tree = grid::buildGridFilter(req.Filter, scope.users);
    // The login ids of all fragments go into one list, so a session qualifies when its user
    // matches any of them. Without fragments no condition is added, because an empty list would
    // not mean "everyone".
    if (!fragments.empty()) {
      List named;
      for (const auto& f : fragments)
        for (auto& id : grid::LoginIDsNamed(scope.users, f)) named.push_back(std::move(id));
      tree.push_back(dalven::InList("loginid", std::move(named)));
    }
    if (!req.Region.empty()) tree.push_back(dalven::InList("region", List(req.Region.begin(), req.Region.end())));
    auto [where, werr] = shared::SessionActivityConditions(acl, req, scope.logins, tree);
    if (werr) return Value(Base->ErrorResultInfo(werr.Text()));

    auto [page, perr] = shared::ReadGridPage(acl, "acl_sessions", where, grid::buildGridSort(req.Sort, "-created"),
                                             req.Skip, req.Take);
    if (perr) return Value(Base->ErrorResultInfo(perr.Text()));
    // The scope's name and titles replace what the session row holds; a login id missing from the
    // maps leaves the row's own values in place. This precedes SessionRecord, which moves the rows
    // away.
    for (M& row : page.Rows) {
      const std::string login = ActivityText(row, "loginid");
      if (auto n = scope.names.find(login); n != scope.names.end()) row.Set("fullname", Value(n->second));
      if (auto t = scope.titles.find(login); t != scope.titles.end()) row.Set("groupdescription", Value(t->second));
    }
    auto [record, serr] = SessionRecord(*Base, seesIDs, std::move(page));
    if (serr) return Value(Base->ErrorResultInfo(serr.Text()));
    return Value(Base->SetResultInfo(false, "", Value(record)));
  });
}

// Lists log rows by dateaccess. Administrators filter by and receive plain session ids, while
// other callers send and receive handles.
Value AclActivityHandlers::GetDetailLogBasedOnSession(wefta::WebContext& k) {
  return Base->GatedDataRoute(k, kActivityAccessID, Right::Read, GateAnswer::ResultInfo, [&]() -> Value {
    const auto& body = k.JsonBody();
    // Tested before the grid check so that an unreadable body gets its own prefix in the message.
    if (body.Err) return Value(Base->ErrorResultInfo("Payload Decode Error: " + body.Err.Text()));
    auto [req, rerr] = shared::ReadCheckedGridRequest(body);
    if (rerr) return Value(Base->ErrorResultInfo(rerr.Text()));
    const bool seesIDs = Base->IsAdministrator(k);
    dalven::Filters where;
    dalven::FilterPtr condition = shared::SessionLogCondition(req);
    // SessionLogCondition may give nothing, and a condition on a field that the audit log does not
    // store is left out of the read.
    if (condition && shared::AuditLogStoredKeys().count(condition->Field)) where.push_back(condition);
    if (!seesIDs) {
      // A session id comes only as a handle: one that does not open matches no row.
      auto [opened, oerr] = shared::OpenedSessionConditions(where, Base->APP_NAME);
      if (oerr) return Value(Base->ErrorResultInfo(oerr.Text()));
      where = std::move(opened);
    }
    auto [page, err] = shared::ReadGridPage(ActivityConnection(*Base), "acl_log", where, {"dateaccess"}, req.Skip,
                                            req.Take);
    if (err) return Value(err.Text());
    List rows;
    rows.reserve(page.Rows.size());
    for (const M& stored : page.Rows) {
      M row = shared::LogRow(stored, "Id");
      if (!seesIDs) {
        // Reads SessionID from the reshaped row, so it must follow LogRow. One handle that cannot
        // be sealed ends the whole request; no partial list is returned.
        auto [handle, herr] = appshared::SealSessionHandle(Base->APP_NAME, ActivityText(row, "SessionID"));
        if (herr) return Value(herr.Text());
        row.Set("SessionID", Value(handle));
      }
      rows.emplace_back(std::move(row));
    }
    // Answers with plain Data and Total, without the SetResultInfo wrapper of the login activity
    // list.
    return Value(M{{"Data", Value(std::move(rows))}, {"Total", Value(page.Total)}});
  });
}

// Total is the one that ReadGridPage delivers with the page.
Value AclActivityHandlers::GetUserLoginActivityList2(wefta::WebContext& k) {
  return Base->GatedDataRoute(k, kActivityAccessID, Right::Read, GateAnswer::ResultInfo,
                              [&]() -> Value { return PagedSessions(*Base, k, false); });
}

// Returns the same rows as GetUserLoginActivityList2 but a different Total: with 3 matching
// sessions among 500 stored ones, Total is 500.
Value AclActivityHandlers::GetUserLoginActivityList2Old(wefta::WebContext& k) {
  return Base->GatedDataRoute(k, kActivityAccessID, Right::Read, GateAnswer::ResultInfo,
                              [&]() -> Value { return PagedSessions(*Base, k, true); });
}

}  // namespace rudev::controllers
