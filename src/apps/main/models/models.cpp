/*
 * Gives records their ids just before they are stored; a record that already carries an id keeps
 * it, so saving it again addresses the same record.
 */
#include "apps/main/models/models.h"

#include "acl/v1/acl.h"
#include "toolkit/random.h"

namespace portal {

toolkit::Error UserModel::PreSave() {
  // Returning here first keeps a stored user's own LoginID from counting as taken.
  if (!ID.empty()) return toolkit::Error();
  if (acl::v1::IsUserExist(LoginID)) return toolkit::Error("acl user is exist");
  ID = toolkit::RandomString(32);
  return toolkit::Error();
}

toolkit::Error GroupModel::PreSave() {
  if (ID.empty()) ID = toolkit::RandomString(32);
  return toolkit::Error();
}

toolkit::Error AccessMenuModel::PreSave() {
  if (ID.empty()) ID = toolkit::RandomString(32);
  return toolkit::Error();
}

LogAppModel NewLogAppModel() {
  LogAppModel m;
  m.Id = toolkit::ObjectId::New();
  return m;
}

}  // namespace portal
