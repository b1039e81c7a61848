// Grants: an access item's id with a bit mask of access types, and the rules by which rights are
// added to and taken from a record's list of grants. Both versions of the access control keep their
// grants in this one record type.
//
// The access types are eight bits: create 1, read 2, update 4, delete 8 and the special rights 16, 32,
// 64 and 128. A value passed as an access type may combine bits; bits above 128 belong to no type and
// are never added. The functions are pure and work on the caller's list only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/record.h"

namespace acl {

// An access type or a combination of them.
using AccessTypeEnum = int64_t;

inline constexpr AccessTypeEnum AccessCreate = 1;
inline constexpr AccessTypeEnum AccessRead = 2;
inline constexpr AccessTypeEnum AccessUpdate = 4;
inline constexpr AccessTypeEnum AccessDelete = 8;
inline constexpr AccessTypeEnum AccessSpecial1 = 16;
inline constexpr AccessTypeEnum AccessSpecial2 = 32;
inline constexpr AccessTypeEnum AccessSpecial3 = 64;
inline constexpr AccessTypeEnum AccessSpecial4 = 128;

struct AccessGrant {
  std::string AccessID;
  int64_t AccessValue = 0;
};
PXQ_RECORD(acl, AccessGrant, (AccessID)(AccessValue))

inline bool operator==(const AccessGrant& a, const AccessGrant& b) {
  return a.AccessID == b.AccessID && a.AccessValue == b.AccessValue;
}

// The eight access-type bits in ascending order.
const std::vector<AccessTypeEnum>& listvalue();
// The names of the access types ("create", "read", ..., "special4") with their bits.
const std::map<std::string, AccessTypeEnum>& mapaccessenum();

// True when every bit of `access` is set in `grant`.
bool Matchaccess(int64_t grant, AccessTypeEnum access);
// The bits of `in` among the eight access types, ascending (13 gives 1, 4, 8; 256 gives none).
std::vector<AccessTypeEnum> splitgrantvalue(AccessTypeEnum in);
// The position of the first grant whose AccessID equals the id exactly; {false, 0} when none.
std::pair<bool, int> getgrantindex(const std::vector<AccessGrant>& ag, const std::string& accessID);

// Adds the bits of the values to the grant of the id, appending a new grant at the end when the id
// has none and some bit is given.
void GrantAccess(std::vector<AccessGrant>& grants, const std::string& accessID,
                 const std::vector<AccessTypeEnum>& values);
// Takes the bits of the values from the grant of the id; a grant left at 0 is removed.
void RevokeAccess(std::vector<AccessGrant>& grants, const std::string& accessID,
                  const std::vector<AccessTypeEnum>& values);

}  // namespace acl
