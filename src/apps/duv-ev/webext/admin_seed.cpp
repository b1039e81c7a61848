#include "apps/duv-ev/webext/admin_seed.h"

#include <algorithm>
#include <vector>

#include "acl/v2/acl.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"

namespace duvev::webext {

namespace {

template <class T>
toolkit::Error ReadAll(const T& model, const dalven::FilterPtr& filter, std::vector<T>* out) {
  auto [cur, err] = acl::v2::Find(model, filter);
  if (err) return err;
  toolkit::Error ferr = cur->Fetch(out, 0, true);
  cur->Close();
  return ferr;
}

}  // namespace

toolkit::Error SeedAdministratorRole(const std::string& adminLogin, bool* created) {
  if (created) *created = false;
  std::vector<acl::v2::Group> roles;
  if (auto err = ReadAll(acl::v2::Group{}, dalven::Eq("_id", kAdministratorRoleID), &roles)) return err;
  if (!roles.empty()) return toolkit::Error();

  acl::v2::Group role;
  role.ID = kAdministratorRoleID;
  role.Title = kAdministratorRoleTitle;
  role.Enable = true;
  role.IsPartOfAdmin = true;
  role.IsImportant = true;
  role.Applications = {"duv-ev"};
  if (auto err = acl::v2::Save(role)) return err;
  if (created) *created = true;

  std::vector<acl::v2::User> users;
  if (auto err = ReadAll(acl::v2::User{}, dalven::Eq("loginid", adminLogin), &users)) return err;
  for (auto& user : users) {
    if (std::find(user.Groups.begin(), user.Groups.end(), kAdministratorRoleID) != user.Groups.end()) continue;
    user.Groups.push_back(kAdministratorRoleID);
    // The access control's save keeps the stored password.
    if (auto err = acl::v2::Save(user)) return err;
  }
  return toolkit::Error();
}

}  // namespace duvev::webext
