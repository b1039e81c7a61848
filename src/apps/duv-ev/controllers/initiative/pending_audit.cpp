/*
 * Binds the shared pending-audit procedure to duv-ev's pending table and turns the typed audit
 * rows into the generic values it takes; a save records its audit first and finishes it by the
 * same id.
 */
#include "apps/duv-ev/controllers/initiative/pending_audit.h"

#include "apps/shared/pending_audit.h"
#include "toolkit/value.h"

namespace duvev::controllers::initiative {

toolkit::Error RecordPendingAudit(const dalven::ConnectionPtr& acl, const PendingFieldAudit& pending) {
  appshared::PendingAudit shared;
  shared.Id = pending.Id;
  shared.Table = pending.Table;
  shared.StampKey = "updated_date";
  shared.Records = pending.Records;
  // Iterates by reference, so `&row` points into `pending.Rows`, which outlives the call, and not
  // at a copy local to one turn.
  for (const LogModel& row : pending.Rows) shared.Rows.push_back(toolkit::Value(&row));
  return appshared::RecordPendingAudit(acl, kPendingAuditTable, shared);
}

toolkit::Error FinishPendingAudit(const dalven::ConnectionPtr& acl, const dalven::ConnectionPtr& app,
                                  const toolkit::ObjectId& id) {
  return appshared::FinishPendingAudit(acl, app, kPendingAuditTable, id);
}

std::pair<int, toolkit::Error> FinishAbandonedAudits(const dalven::ConnectionPtr& acl,
                                                     const dalven::ConnectionPtr& app) {
  return appshared::FinishAbandonedAudits(acl, app, kPendingAuditTable);
}

}  // namespace duvev::controllers::initiative
