// The productivity-group reconciliation of BaseController (ReconGPUser): the shared rule
// (appshared::ReconcileProductivityRecords) over a connection of its own to the access-control database.
#include "apps/duv-ev/controllers/base/base_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/shared/productivity_recon.h"

namespace duvev::controllers {

void BaseController::ReconGPUser() {
  AvoidPanic([&] {
    auto [opened, cerr] = PrepareConnectionAcl();
    if (cerr) return;
    ConnectionCloser closer(opened);
    appshared::ReconcileProductivityRecords(opened, *ReconLock_);
  });
}

}  // namespace duvev::controllers
