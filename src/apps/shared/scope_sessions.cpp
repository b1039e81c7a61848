// The sessions of an application's scope.
#include "apps/shared/scope_sessions.h"

#include "apps/shared/activity_reads.h"
#include "apps/shared/session_handles.h"
#include "apps/shared/store_reads.h"
#include "dalven/filter.h"

namespace appshared::reports {

std::pair<toolkit::List, toolkit::Error> ScopeLoginIDs(const dalven::ConnectionPtr& acl, const std::string& prefix) {
  auto [users, err] = UsersInScope(acl, prefix, {"loginid"});
  if (err) return {toolkit::List(), err};
  return {LoginIDsOf(users), toolkit::Error()};
}

std::pair<std::string, toolkit::Error> ScopeSessionOfHandle(const std::string& application,
                                                            const dalven::ConnectionPtr& acl, const std::string& prefix,
                                                            const std::string& handle) {
  auto [id, err] = OpenSessionHandle(application, handle);
  // A handle that does not open gives an empty id and no error, the same answer as a session
  // outside the scope, so callers cannot tell the two apart. It also returns before the scope's
  // accounts are read.
  if (err || id.empty()) return {std::string(), toolkit::Error()};
  auto [logins, lerr] = ScopeLoginIDs(acl, prefix);
  if (lerr) return {std::string(), lerr};
  // The session must match both the id and a login id of the scope; the row serves only as proof
  // of that, since the answer is the id already opened.
  auto [sessions, serr] = ReadAll(acl, "acl_sessions", {dalven::Eq("_id", toolkit::Value(id)), dalven::InList("loginid", logins)},
                                  {}, {"_id"});
  if (serr) return {std::string(), serr};
  return {sessions.empty() ? std::string() : id, toolkit::Error()};
}

}  // namespace appshared::reports
