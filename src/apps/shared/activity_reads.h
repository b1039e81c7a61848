// The reads of the access activity reports that both business applications run the same way: a grid
// page with the count of all its matches, the users of an application's scope, the sessions named by
// audit records, the usage selection over "acl_log", and the session handles that stand in for session
// ids in what a requester who is not an administrator receives (session_handles.h).
//
// Each application passes what tells it apart: its scope prefix, its application name (the handles'
// purpose), whether the requester sees session ids.
//
// Stateless; safe from any thread.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "apps/shared/activity_grid.h"
#include "dalven/connection.h"
#include "dalven/filter.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace appshared::reports {

// One page of a grid query and the number of all records its conditions select.
struct GridPage {
  std::vector<toolkit::M> Rows;
  int64_t Total = 0;
};
// The page of the collection (skip and take only above 0) and, when `count`, the count before paging;
// the cursor's or the fetch's error ("No connection" without a connection). A field the order names
// twice sorts by its first key.
std::pair<GridPage, toolkit::Error> ReadGridPage(const dalven::ConnectionPtr& conn, const std::string& collection,
                                                 const dalven::Filters& where, const std::vector<std::string>& order,
                                                 int64_t skip, int64_t take, bool count = true);
// The grid record {"Data": the rows, "Total": the count}.
toolkit::M GridAnswer(std::vector<toolkit::M> rows, int64_t total);

// The "acl_users" records whose "groups" hold an entry that starts with the prefix (any letter case),
// with only the selected keys (all without), in the order read.
std::pair<std::vector<toolkit::M>, toolkit::Error> UsersInScope(const dalven::ConnectionPtr& acl,
                                                                const std::string& prefix,
                                                                const std::vector<std::string>& select);
// Their "loginid" texts in order; a user without one adds the empty text, or null when `nullWhenMissing`.
toolkit::List LoginIDsOf(const std::vector<toolkit::M>& users, bool nullWhenMissing = false);

// The session ids of the "acl_log" records whose key holds one of the texts, each once, first met first.
// `started` tells whether the cursor opened (a fetch can still fail after it did).
struct AuditSessions {
  toolkit::List IDs;
  toolkit::Error Err;
  bool Started = false;
};
AuditSessions AuditSessionIDs(const dalven::ConnectionPtr& acl, const std::string& key,
                              const std::vector<std::string>& texts);

// Puts the sealed handle of each row's session id (the text under `idKey`) into `idKey` and into those
// of `alsoKeys` the row holds. The sealing's error.
toolkit::Error SealSessionIDs(std::vector<toolkit::M>* rows, const std::string& application, const std::string& idKey,
                              const std::vector<std::string>& alsoKeys);
// The conditions with every condition on "sessionid" turned from a session handle into the id it opens
// to. Only equality is accepted there (any other comparison on a handle would spell out the id it stands
// for); a handle that does not open matches no record.
std::pair<dalven::Filters, toolkit::Error> OpenedSessionConditions(const dalven::Filters& tree,
                                                                   const std::string& application);

// The stored keys a requester may filter and sort the sessions by: every one for whoever sees session
// ids, every one but "_id" (which a condition on it would spell out bit by bit) for anyone else.
std::set<std::string> SessionFieldsFor(bool seesIDs);

// The stored keys of "acl_log" behind the selection lists and the date range of the usage grids.
SelectionKeys UsageSelectionKeys();
// Those of "acl_sessions" behind the session list's lists and range (Action and Modules left to the
// audit lookup).
SelectionKeys SessionSelectionKeys();

// The conditions and sort keys of a usage grid request over "acl_log": the selection lists and range,
// then the tree (UsageTree), the sort keys (default "-dateaccess"); every field checked against the
// audit record's stored keys. For a requester who does not see session ids the conditions on
// "sessionid" are opened from handles and no sort by it is accepted. Only the records the application
// wrote are selected: those whose "requesturi" begins with "/<application>/". The refusal's error.
struct GridQuery {
  dalven::Filters Where;
  std::vector<std::string> Order;
};
std::pair<GridQuery, toolkit::Error> UsageQuery(const ActivityGridRequest& request, bool seesIDs,
                                                const std::string& application);

}  // namespace appshared::reports

namespace appshared::reports {

// The conditions of a login-activity request over "acl_sessions": the selection lists and range
// (SessionSelectionKeys), the sessions of the audit records of its `Action` and of its `Modules` (none
// found: no session), the login ids of the scope, then the tree's conditions. The audit read's error.
std::pair<dalven::Filters, toolkit::Error> SessionActivityConditions(const dalven::ConnectionPtr& acl,
                                                                     const ActivityGridRequest& request,
                                                                     toolkit::List scopeLogins,
                                                                     const dalven::Filters& tree);

}  // namespace appshared::reports
