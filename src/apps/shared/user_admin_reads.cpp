// The reads of the user administration (see user_admin_reads.h).
#include "apps/shared/user_admin_reads.h"

#include <vector>

#include "acl/v2/records.h"
#include "apps/shared/store_reads.h"

namespace appshared {

// A failed read answers an empty list beside its error, so callers must look at the error before
// taking an empty list to mean that no account matched.
std::pair<toolkit::List, toolkit::Error> AccountsWithRoles(const dalven::ConnectionPtr& acl, const std::string& rolePrefix) {
  auto [rows, err] = ReadAll(acl, "acl_users", {dalven::Startwith("groups", rolePrefix)});
  toolkit::List out;
  if (err) return {out, err};
  out.reserve(rows.size());
  for (toolkit::M& row : rows) {
    // Must come before the move below, after which the row's contents can no longer be relied on.
    row.Unset("password");
    out.push_back(toolkit::Value(std::move(row)));
  }
  return {std::move(out), toolkit::Error()};
}

// The filters reach the read unchanged, so choosing which account may be answered is up to the
// caller.
std::pair<toolkit::Value, toolkit::Error> AccountWithoutPassword(const dalven::ConnectionPtr& acl,
                                                                 const dalven::Filters& filters) {
  auto [row, err] = ReadFirst(acl, "acl_users", filters);
  if (err) return {toolkit::Value(), err};
  row.Unset("password");
  return {toolkit::Value(std::move(row)), toolkit::Error()};
}

// Reads the roles from one database and then the regions from the other; if either read fails the
// map comes back empty, so the form never gets one list without the other.
std::pair<toolkit::M, toolkit::Error> UserFormReferences(const dalven::ConnectionPtr& acl, const dalven::ConnectionPtr& app,
                                                         const std::string& groupPrefix) {
  auto [roles, err] = ReadAll(acl, "acl_groups", {dalven::Startwith("_id", groupPrefix)});
  if (err) return {toolkit::M(), err};
  auto [regions, rerr] = ReadAll(app, "Region", {}, {"Country"});
  if (rerr) return {toolkit::M(), rerr};
  toolkit::List groupList, regionList;
  groupList.reserve(roles.size());
  regionList.reserve(regions.size());
  for (toolkit::M& r : roles) groupList.push_back(toolkit::Value(std::move(r)));
  for (toolkit::M& r : regions) regionList.push_back(toolkit::Value(std::move(r)));
  // Default-constructed rather than read from the store, so no existing account's values reach the
  // form through it.
  acl::v2::User blank;
  return {toolkit::M{{"GroupList", toolkit::Value(std::move(groupList))},
                     {"RegionList", toolkit::Value(std::move(regionList))},
                     {"UserData", toolkit::Value(blank)}},
          toolkit::Error()};
}

}  // namespace appshared
