/*
 * Edits a caller's grant list in place. GrantAccess and RevokeAccess find the record with
 * getgrantindex, break each value into known bits with splitgrantvalue, then set or clear those
 * bits in its mask. Granting appends a record only for a nonzero mask.
 */
#include "acl/common/access_grant.h"

namespace acl {

const std::vector<AccessTypeEnum>& listvalue() {
  static const std::vector<AccessTypeEnum> values{AccessCreate,   AccessRead,     AccessUpdate,   AccessDelete,
                                                  AccessSpecial1, AccessSpecial2, AccessSpecial3, AccessSpecial4};
  return values;
}

const std::map<std::string, AccessTypeEnum>& mapaccessenum() {
  static const std::map<std::string, AccessTypeEnum> names{
      {"create", AccessCreate},     {"read", AccessRead},         {"update", AccessUpdate},
      {"delete", AccessDelete},     {"special1", AccessSpecial1}, {"special2", AccessSpecial2},
      {"special3", AccessSpecial3}, {"special4", AccessSpecial4}};
  return names;
}

// Grant 5 does not match access 6, since 5 & 6 is 4; an access of 0 matches any grant.
bool Matchaccess(int64_t grant, AccessTypeEnum access) { return (grant & access) == access; }

std::vector<AccessTypeEnum> splitgrantvalue(AccessTypeEnum in) {
  std::vector<AccessTypeEnum> bits;
  for (AccessTypeEnum bit : listvalue())
    if ((in & bit) == bit) bits.push_back(bit);
  return bits;
}

// Index 0 is also a real position, so test the flag first.
std::pair<bool, int> getgrantindex(const std::vector<AccessGrant>& ag, const std::string& accessID) {
  for (size_t i = 0; i < ag.size(); ++i)
    if (ag[i].AccessID == accessID) return {true, static_cast<int>(i)};
  return {false, 0};
}

void GrantAccess(std::vector<AccessGrant>& grants, const std::string& accessID,
                 const std::vector<AccessTypeEnum>& values) {
  auto [found, index] = getgrantindex(grants, accessID);
  if (found) {
    AccessGrant& g = grants[index];
    for (AccessTypeEnum v : values)
      for (AccessTypeEnum bit : splitgrantvalue(v))
        if (!Matchaccess(g.AccessValue, bit)) g.AccessValue |= bit;
    return;
  }
  // Values {3, 6} merge to 7; {256} leaves 0, so nothing is appended.
  int64_t value = 0;
  for (AccessTypeEnum v : values)
    for (AccessTypeEnum bit : splitgrantvalue(v)) value |= bit;
  if (value != 0) grants.push_back(AccessGrant{accessID, value});
}

void RevokeAccess(std::vector<AccessGrant>& grants, const std::string& accessID,
                  const std::vector<AccessTypeEnum>& values) {
  auto [found, index] = getgrantindex(grants, accessID);
  if (!found) return;
  AccessGrant& g = grants[index];
  // Revoking 6 from 7 leaves 1. Stored bits above 128 are never cleared here and keep the record
  // alive.
  for (AccessTypeEnum v : values)
    for (AccessTypeEnum bit : splitgrantvalue(v))
      if (Matchaccess(g.AccessValue, bit)) g.AccessValue &= ~bit;
  // The erase invalidates g and shifts later positions, so it comes last.
  if (g.AccessValue == 0) grants.erase(grants.begin() + index);
}

}  // namespace acl
