// The sponsor master as the business applications share it: the audit texts of its module, the list by
// deletion flag (by name, byte order), the create and the rename with their stamps, and the soft delete
// (a flag only: no sponsor is ever removed). Each application passes its collection and its record type
// (fields Id, Name, Created_By, Created_Date, Updated_By, Updated_Date, IsDeleted) and keeps its own
// session and rights gates, its audit calls and its answers.
//
// Stateless; safe from any thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "apps/shared/initiative_owners.h"
#include "apps/shared/store_reads.h"
#include "dalven/connection.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace appshared::sponsor {

inline constexpr const char* kModule = "PXQ Sponsor";
inline constexpr const char* kOpenPage = "Open PXQ Sponsor Master Page";
inline constexpr const char* kCreate = "Create New PXQ Sponsor";
inline constexpr const char* kUpdate = "Update PXQ Sponsor";
inline constexpr const char* kDelete = "Delete PXQ Sponsor";

// The id of 24 hexadecimal digits in either case; false for any other text.
inline bool SponsorObjectId(const std::string& text, toolkit::ObjectId* id) {
  return text.size() == 24 && toolkit::ObjectId::FromHex(text, id);
}

// The sponsors whose deletion flag is `deleted`, by name in byte order; the read's error.
template <class Sponsor>
std::pair<std::vector<Sponsor>, toolkit::Error> ListSponsors(const dalven::ConnectionPtr& conn, const std::string& table,
                                                             bool deleted) {
  if (!conn) return {{}, toolkit::Error("No connection")};
  return FetchAll<Sponsor>(conn->NewQuery()->From(table)->Where(dalven::Eq("isdeleted", deleted))->Order({"name"}));
}

enum class SponsorWrite { Written, Missing, ReadFailed, StoreFailed };

namespace detail {
template <class Sponsor>
SponsorWrite Store(const dalven::ConnectionPtr& conn, const std::string& table, Sponsor& s, toolkit::Error* err) {
  auto q = conn->NewQuery()->From(table)->Save();
  toolkit::Error serr = q->Exec(toolkit::M{{"data", toolkit::Value(&s)}});
  q->Close();
  if (serr) {
    *err = serr;
    return SponsorWrite::StoreFailed;
  }
  return SponsorWrite::Written;
}
}  // namespace detail

// The stored sponsor of the id into *out: Written when found, Missing when no record has it, ReadFailed
// with the error otherwise.
template <class Sponsor>
SponsorWrite ReadSponsor(const dalven::ConnectionPtr& conn, const std::string& table, const toolkit::ObjectId& id,
                         Sponsor* out, toolkit::Error* err) {
  if (!conn) {
    *err = toolkit::Error("No connection");
    return SponsorWrite::ReadFailed;
  }
  auto [rows, rerr] = FetchAll<Sponsor>(conn->NewQuery()->From(table)->Where(dalven::Eq("_id", toolkit::Value(id)))->Take(1));
  if (rerr) {
    *err = rerr;
    return SponsorWrite::ReadFailed;
  }
  if (rows.empty()) return SponsorWrite::Missing;
  *out = std::move(rows.front());
  return SponsorWrite::Written;
}

// Stores `fresh` (a new record with its own id) with the name, Created_By `user` and Created_Date `now`;
// Updated_By, Updated_Date and IsDeleted stay as they are (empty, zero, false).
template <class Sponsor>
SponsorWrite CreateSponsor(const dalven::ConnectionPtr& conn, const std::string& table, Sponsor fresh,
                           const std::string& name, const std::string& user, const toolkit::Time& now, Sponsor* out,
                           toolkit::Error* err) {
  if (!conn) {
    *err = toolkit::Error("No connection");
    return SponsorWrite::StoreFailed;
  }
  fresh.Name = name;
  fresh.Created_By = user;
  fresh.Created_Date = now;
  SponsorWrite w = detail::Store(conn, table, fresh, err);
  if (w == SponsorWrite::Written) *out = std::move(fresh);
  return w;
}

// Renames the stored sponsor of the id (a deleted one too): Name, Updated_Date `now` and, when `user` is
// not empty, Updated_By; the rest as stored. *out is the record as stored, *previousName (when given)
// the name it had.
template <class Sponsor>
SponsorWrite RenameSponsor(const dalven::ConnectionPtr& conn, const std::string& table, const toolkit::ObjectId& id,
                           const std::string& name, const std::string& user, const toolkit::Time& now, Sponsor* out,
                           std::string* previousName, toolkit::Error* err) {
  Sponsor s;
  SponsorWrite r = ReadSponsor(conn, table, id, &s, err);
  if (r != SponsorWrite::Written) return r;
  if (previousName) *previousName = s.Name;
  s.Name = name;
  if (!user.empty()) s.Updated_By = user;
  s.Updated_Date = now;
  SponsorWrite w = detail::Store(conn, table, s, err);
  if (w == SponsorWrite::Written) *out = std::move(s);
  return w;
}

// Sets IsDeleted of the stored sponsor of the id (nothing else changes; a deleted one is stored again
// unchanged) and stores it; *out is the record as stored.
template <class Sponsor>
SponsorWrite DeleteSponsor(const dalven::ConnectionPtr& conn, const std::string& table, const toolkit::ObjectId& id,
                           Sponsor* out, toolkit::Error* err) {
  switch (SoftDeleteOwner(conn, table, id, out, err)) {
    case OwnerRemoval::Removed: return SponsorWrite::Written;
    case OwnerRemoval::Missing: return SponsorWrite::Missing;
    case OwnerRemoval::ReadFailed: return SponsorWrite::ReadFailed;
    case OwnerRemoval::StoreFailed: return SponsorWrite::StoreFailed;
  }
  return SponsorWrite::StoreFailed;
}

}  // namespace appshared::sponsor
