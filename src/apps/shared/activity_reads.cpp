// The shared reads of the access activity reports.
#include "apps/shared/activity_reads.h"

#include "apps/shared/session_handles.h"
#include "apps/shared/store_reads.h"
#include "dalven/query.h"

namespace appshared::reports {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// A missing connection is answered before any query is built. The query and an opened cursor are
// closed on every path after that, so an early return added here must close them too.
std::pair<GridPage, toolkit::Error> ReadGridPage(const dalven::ConnectionPtr& conn, const std::string& collection,
                                                 const dalven::Filters& where, const std::vector<std::string>& order,
                                                 int64_t skip, int64_t take, bool count) {
  GridPage page;
  if (!conn) return {page, toolkit::Error("No connection")};
  // A field sorted twice ("created" and then the closing "-created") sorts by its first key.
  std::vector<std::string> keys;
  std::set<std::string> sorted;
  // The key is compared without its leading "-", while the entry kept still carries its direction:
  // {"created", "-loginid", "-created"} becomes {"created", "-loginid"}.
  for (const auto& k : order)
    if (sorted.insert(!k.empty() && k[0] == '-' ? k.substr(1) : k).second) keys.push_back(k);
  auto q = conn->NewQuery()->From(collection)->Where(where)->Skip(skip)->Take(take);
  if (!keys.empty()) q->Order(keys);
  auto [cur, err] = q->Cursor();
  // A null cursor without an error still counts as a failure, so the fetch below can rely on
  // having a cursor.
  if (err || !cur) {
    q->Close();
    return {page, err ? err : toolkit::Error("No cursor")};
  }
  toolkit::Error ferr = cur->Fetch(&page.Rows, 0, false);
  // Without `count`, Total stays 0 and says nothing about the number of matches.
  if (!ferr && count) page.Total = cur->Count();
  cur->Close();
  q->Close();
  // A failed fetch answers an empty page, so rows read before the failure never pass for a whole
  // one.
  if (ferr) return {GridPage(), ferr};
  return {std::move(page), toolkit::Error()};
}

M GridAnswer(std::vector<M> rows, int64_t total) {
  List data;
  data.reserve(rows.size());
  for (auto& r : rows) data.emplace_back(std::move(r));
  M page;
  page.Set("Data", Value(std::move(data)));
  page.Set("Total", Value(total));
  return page;
}

std::pair<std::vector<M>, toolkit::Error> UsersInScope(const dalven::ConnectionPtr& acl, const std::string& prefix,
                                                       const std::vector<std::string>& select) {
  return ReadAll(acl, "acl_users", {dalven::Startwith("groups", prefix)}, {}, select);
}

// Each user adds exactly one element, so the list lines up with `users` by index. A "loginid" of
// another kind than text is treated like a missing one.
List LoginIDsOf(const std::vector<M>& users, bool nullWhenMissing) {
  List out;
  out.reserve(users.size());
  for (const auto& u : users) {
    Value id = u.Get("loginid");
    if (id.IsString())
      out.emplace_back(id.Str());
    else if (nullWhenMissing)
      out.emplace_back(nullptr);
    else
      out.emplace_back(std::string());
  }
  return out;
}

// The caller must look at Err before using IDs: the list is built from whatever rows were read,
// and an empty list without an error means that no record matched.
AuditSessions AuditSessionIDs(const dalven::ConnectionPtr& acl, const std::string& key,
                              const std::vector<std::string>& texts) {
  AuditSessions out;
  if (!acl) {
    out.Err = toolkit::Error("No connection");
    return out;
  }
  auto q = acl->NewQuery()->From("acl_log")->Where({dalven::InList(key, List(texts.begin(), texts.end()))})
               ->Select({"sessionid"});
  std::vector<M> rows;
  out.Err = ReadAll(q, &rows, &out.Started);
  std::set<std::string> seen;
  for (const auto& r : rows) {
    Value id = r.Get("sessionid");
    // Records without a text "sessionid" share the empty id, which is listed once: "a", none, "a",
    // "b" gives "a", "", "b".
    std::string text = id.IsString() ? id.Str() : std::string();
    if (seen.insert(text).second) out.IDs.emplace_back(text);
  }
  return out;
}

// The rows are changed in place and the first sealing error stops the loop. Rows before it then
// hold handles and the rest still hold ids, so the rows must not be sent after an error.
toolkit::Error SealSessionIDs(std::vector<M>* rows, const std::string& application, const std::string& idKey,
                              const std::vector<std::string>& alsoKeys) {
  for (auto& r : *rows) {
    Value id = r.Get(idKey);
    auto [handle, err] = SealSessionHandle(application, id.IsString() ? id.Str() : std::string());
    if (err) return err;
    r.Set(idKey, Value(handle));
    // Only keys already present are overwritten, whatever they held, so a row gains no new field.
    for (const auto& other : alsoKeys)
      if (r.Has(other)) r.Set(other, Value(handle));
  }
  return toolkit::Error();
}

std::pair<dalven::Filters, toolkit::Error> OpenedSessionConditions(const dalven::Filters& tree,
                                                                   const std::string& application) {
  dalven::Filters out;
  for (const auto& f : tree) {
    if (!f) continue;
    // Combinations are rebuilt from their opened members, at any depth, and the given tree stays
    // unchanged. One refused member refuses the whole tree.
    if (f->Op == dalven::OpAnd || f->Op == dalven::OpOr) {
      dalven::Filters members;
      dalven::SubFilters(*f, &members);
      auto [opened, err] = OpenedSessionConditions(members, application);
      if (err) return {{}, err};
      out.push_back(f->Op == dalven::OpAnd ? dalven::AndList(opened) : dalven::OrList(opened));
      continue;
    }
    if (f->Field != "sessionid") {
      out.push_back(f);
      continue;
    }
    if (f->Op != dalven::OpEq || !f->Value.IsString())
      return {{}, toolkit::Error("The field \"sessionid\" can only be compared as equal to a session handle")};
    auto [id, err] = OpenSessionHandle(application, f->Value.Str());
    // A handle that does not open becomes an empty `In` instead of an error. Inside an
    // or-combination the other members can therefore still select records.
    out.push_back(err ? dalven::InList("sessionid", List{}) : dalven::Eq("sessionid", Value(id)));
  }
  return {out, toolkit::Error()};
}

std::set<std::string> SessionFieldsFor(bool seesIDs) {
  // A copy, since the shared set of stored keys must keep "_id" for other callers.
  std::set<std::string> keys = SessionStoredKeys();
  if (!seesIDs) keys.erase("_id");
  return keys;
}

SelectionKeys UsageSelectionKeys() {
  SelectionKeys keys;
  keys.LoginID = "userid";
  keys.FullName = "fullname";
  keys.Country = "country";
  keys.UserRoles = "group";
  keys.Action = "do";
  keys.Modules = "module";
  // The range spans two keys: a record must start by "dateaccess" within it and end by
  // "expiredtime" within it.
  keys.Start = "dateaccess";
  keys.Finish = "expiredtime";
  return keys;
}

SelectionKeys SessionSelectionKeys() {
  SelectionKeys keys;
  keys.LoginID = "loginid";
  keys.FullName = "fullname";
  keys.Country = "country";
  keys.UserRoles = "group";
  keys.Start = "created";
  keys.Finish = "expired";
  return keys;
}

// The tree is checked while "sessionid" is still allowed, then its handles are opened, and only
// then is that key withdrawn from sorting. The closing slash of the address prefix matters: for
// "sales" the prefix "/sales/" does not take in "/sales2/list".
std::pair<GridQuery, toolkit::Error> UsageQuery(const ActivityGridRequest& request, bool seesIDs,
                                                const std::string& application) {
  GridQuery out;
  out.Where = SelectionFilters(request, UsageSelectionKeys());
  dalven::Filters tree = TreeFilters(request.Filter, GridDialect::UsageTree);
  out.Order = SortKeys(request.Sort, GridDialect::UsageTree, "-dateaccess");
  std::set<std::string> allowed = AuditLogStoredKeys();
  if (auto err = CheckGridFields(tree, {}, allowed)) return {GridQuery(), err};
  if (!seesIDs) {
    allowed.erase("sessionid");  // the order of the ids would tell them apart
    auto [opened, err] = OpenedSessionConditions(tree, application);
    if (err) return {GridQuery(), err};
    tree = std::move(opened);
  }
  if (auto err = CheckGridFields({}, out.Order, allowed)) return {GridQuery(), err};
  out.Where.insert(out.Where.end(), tree.begin(), tree.end());
  // Only the records the application itself wrote: their request address lies below its own routes.
  out.Where.push_back(dalven::Startwith("requesturi", "/" + application + "/"));
  return {std::move(out), toolkit::Error()};
}

}  // namespace appshared::reports

namespace appshared::reports {

// The tree is appended as given, so checking its fields and opening its handles belong before the
// call. An empty scope list selects no session.
std::pair<dalven::Filters, toolkit::Error> SessionActivityConditions(const dalven::ConnectionPtr& acl,
                                                                     const ActivityGridRequest& request,
                                                                     toolkit::List scopeLogins,
                                                                     const dalven::Filters& tree) {
  dalven::Filters where = SelectionFilters(request, SessionSelectionKeys());
  // Each list adds its own condition on "_id", and both must hold: actions found in s1 and s2 with
  // modules found in s2 and s3 leave s2, even if different audit records of s2 matched.
  for (const auto& [key, texts] : {std::pair{"do", &request.Action}, std::pair{"module", &request.Modules}}) {
    // A list not sent must add no condition, because an empty `In` would select no session at all.
    if (texts->empty()) continue;
    AuditSessions found = AuditSessionIDs(acl, key, *texts);
    if (found.Err) return {dalven::Filters(), found.Err};
    where.push_back(dalven::InList("_id", std::move(found.IDs)));
  }
  where.push_back(dalven::InList("loginid", std::move(scopeLogins)));
  where.insert(where.end(), tree.begin(), tree.end());
  return {std::move(where), toolkit::Error()};
}

}  // namespace appshared::reports
