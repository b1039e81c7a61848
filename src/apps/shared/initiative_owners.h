// The steps the business applications' initiative-owner registers share: the candidate read (the
// users of the roles flagged "ispartofinitiativeowner", each once, their secrets left out by the
// store's projection) and the soft delete of an owner record. Each application passes its role scope,
// its collections and its record type, and keeps its own rights, audit texts and answers.
//
// Stateless; safe from any thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "apps/shared/store_reads.h"
#include "dalven/connection.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"

namespace appshared {

// The stored keys of an access-control user that hold a secret; the candidate read projects them out.
const std::vector<std::string>& UserSecretKeys();

// The users of `usersTable` whose "groups" hold the id of a role of `groupsTable` flagged
// "ispartofinitiativeowner" and matching every filter of `groupScope`; each user once, in the order of
// `order` (field names, "-" for descending; none: stored order), as stored maps without their secrets.
// No qualifying role gives no users. The read's error.
std::pair<std::vector<toolkit::M>, toolkit::Error> ReadOwnerCandidates(const dalven::ConnectionPtr& acl,
                                                                       const dalven::Filters& groupScope,
                                                                       const std::vector<std::string>& order = {},
                                                                       const std::string& groupsTable = "acl_groups",
                                                                       const std::string& usersTable = "acl_users");

enum class OwnerRemoval { Removed, Missing, ReadFailed, StoreFailed };

// The soft delete of an owner: reads the record of the id in the table, sets its IsDeleted and stores
// it whole (replacing the record of its id). Removed with the stored record in *out; Missing when no
// record has the id (nothing written); ReadFailed or StoreFailed with the error in *err.
template <class Owner>
OwnerRemoval SoftDeleteOwner(const dalven::ConnectionPtr& conn, const std::string& table, const toolkit::ObjectId& id,
                             Owner* out, toolkit::Error* err) {
  if (!conn) {
    *err = toolkit::Error("No connection");
    return OwnerRemoval::ReadFailed;
  }
  std::vector<Owner> rows;
  if (toolkit::Error rerr = ReadAll(conn->NewQuery()->From(table)->Where({dalven::Eq("_id", toolkit::Value(id))}), &rows)) {
    *err = rerr;
    return OwnerRemoval::ReadFailed;
  }
  if (rows.empty()) return OwnerRemoval::Missing;
  Owner owner = std::move(rows.front());
  owner.IsDeleted = true;
  auto q = conn->NewQuery()->From(table)->Save();
  toolkit::Error serr = q->Exec(toolkit::M{{"data", toolkit::Value(&owner)}});
  q->Close();
  if (serr) {
    *err = serr;
    return OwnerRemoval::StoreFailed;
  }
  *out = std::move(owner);
  return OwnerRemoval::Removed;
}

}  // namespace appshared
