/*
 * Hands an initiative to the sibling copy on the context's shared connection, or to the
 * master-task rebuild on a connection prepared and closed here.
 */
#include "apps/rud-ev/controllers/initiative/initiative_controller.h"
#include "apps/rud-ev/controllers/initiative/remap.h"
#include "orm/data_context.h"

namespace rudev::controllers {

void InitiativeController::reMappingInitiative(InitiativeModel& r) const {
  initiative::CopyToSiblings(Base->Ctx->Connection, &r);
}

void InitiativeController::reMapMilestones(const InitiativeModel& r) const {
  auto [conn, err] = Base->PrepareConnection();
  // Without a connection the rebuild is skipped and the caller is not told.
  if (err || !conn) return;
  initiative::RebuildMasterTasks(conn, r);
  conn->Close();
}

}  // namespace rudev::controllers
