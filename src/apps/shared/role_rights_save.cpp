/*
 * Removes single rows, restores rows without reporting failures, and holds a mutex named by
 * application and role for as long as a lock object lives.
 */
#include "apps/shared/role_rights_save.h"

#include "apps/shared/named_lock.h"
#include "dalven/filter.h"
#include "dalven/query.h"

namespace appshared {

toolkit::Error DeleteRowByID(const dalven::ConnectionPtr& conn, const std::string& table, const toolkit::Value& id) {
  if (!conn) return toolkit::Error("No connection");
  auto q = conn->NewQuery()->From(table)->Where({dalven::Eq("_id", id)})->Delete();
  toolkit::Error err = q->Exec();
  // The query is closed before the result goes back, so a failed Exec closes it too.
  q->Close();
  return err;
}

void PutRowsBack(const dalven::ConnectionPtr& conn, const std::string& table, const std::vector<toolkit::M>& rows) {
  if (!conn) return;
  for (const toolkit::M& row : rows) {
    // Each row gets its own query and its result is dropped, so one failed insert does not stop
    // the rest.
    auto q = conn->NewQuery()->From(table)->Insert();
    (void)q->Exec(toolkit::M{{"data", toolkit::Value(row)}});
    q->Close();
  }
}

RoleSaveLock::RoleSaveLock(const std::string& application, const std::string& roleID)
    : mutex_(NamedMutex(application + " role", roleID)) {
  mutex_->lock();
}

RoleSaveLock::~RoleSaveLock() { mutex_->unlock(); }

}  // namespace appshared
