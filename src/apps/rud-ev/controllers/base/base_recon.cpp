// The productivity-group reconciliation of rud-ev's BaseController (ReconGPUser).
#include "apps/rud-ev/controllers/base/base_controller.h"
#include "apps/shared/productivity_recon.h"
#include "apps/shared/store_reads.h"

namespace rudev::controllers {

void BaseController::ReconGPUser() const {
  AvoidPanic([&] {
    auto [opened, cerr] = PrepareConnectionAcl();
    if (cerr) return;
    // Closes the connection on every way out of the lambda, a throw included, before AvoidPanic
    // handles it.
    appshared::ConnectionCloser closer(opened);
    // The mutex sits behind a shared pointer, so this const method can still lock it.
    appshared::ReconcileProductivityRecords(opened, *ReconLock_);
  });
}

}  // namespace rudev::controllers
