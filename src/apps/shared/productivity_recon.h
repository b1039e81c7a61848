// The productivity-group reconciliation of the business applications. A role ("acl_groups") that grants
// an access id containing "GROUPPRODUCTIVITY" (letter case aside) gives each of its holders a separate
// "acl_users" record whose groups are exactly ["GROUP_PRODUCTIVITY"]; the portal merges every record of a
// login id into one account, so that record gives the person the productivity group there.
//
// ReconcileProductivityRecords rebuilds those records from the current roles and users: it deletes the
// pseudo-group records of login ids that no longer hold such a role, then writes one for each login id
// that does and has none yet (one upsert per login id on the login id and the group list, so a record
// written by an earlier run is kept and no second one is made, by this process or another), with the
// full, first and last names and the login type of the last of the login id's records read. Only records whose groups
// are exactly ["GROUP_PRODUCTIVITY"] are deleted or written: an ordinary account that holds the group
// beside others is the user's own and is never touched.
//
// A failed read, delete or write prints "ERR ReconGPUser : " and the error's text on standard output and
// ends the run there (what the run already wrote stays). Runs holding one lock are serialised.
// Thread-safe under the caller's lock.
#pragma once

#include <mutex>

#include "dalven/connection.h"

namespace appshared {

// The group of the pseudo-group records.
inline constexpr const char* kProductivityGroup = "GROUP_PRODUCTIVITY";

// One run over the access-control connection (left open: the caller closes it), holding `runLock` for
// the whole run. Nothing happens without a connection.
void ReconcileProductivityRecords(const dalven::ConnectionPtr& acl, std::mutex& runLock);

}  // namespace appshared
