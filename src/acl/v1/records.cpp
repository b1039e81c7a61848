/*
 * Gives new records their ids before they are stored, and passes group changes and token claims to
 * the shared engine together with the object they concern.
 */
#include "acl/v1/records.h"

#include "acl/v1/acl.h"
#include "acl/v1/traits.h"
#include "toolkit/random.h"

namespace acl::v1 {

toolkit::Error Access::PreSave() {
  if (ID.empty()) ID = toolkit::RandomString(32);
  return {};
}

toolkit::Error Group::PreSave() {
  if (ID.empty()) ID = toolkit::RandomString(32);
  return {};
}

toolkit::Error User::PreSave() {
  if (ID.empty()) {
    // Asked only for an empty ID; a stored user saved again would otherwise find its own LoginID
    // and fail.
    if (IsUserExist(LoginID)) return toolkit::Error("acl user is exist");
    ID = toolkit::RandomString(32);
  }
  return {};
}

toolkit::Error User::AddToGroup(const std::string& tGroupID) { return Engine::AddToGroup(*this, tGroupID); }

toolkit::Error User::RemoveFromGroup(const std::string& tGroupID) { return Engine::RemoveFromGroup(*this, tGroupID); }

bool Token::Claim() { return Engine::Claim(*this); }

}  // namespace acl::v1
