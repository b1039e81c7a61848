// InitiativeController: the routes under /duv-ev/initiative/ (initiative register and initiative workbook import).
#pragma once

#include <functional>
#include <mutex>

#include "apps/duv-ev/controllers/app_controller.h"
#include "toolkit/time.h"

namespace duvev {
struct InitiativeModel;
}

namespace duvev::controllers {

class InitiativeController : public AppController {
 public:
  using AppController::AppController;
  DUVEV_CONTROLLER_WITHOUT_OWN_HANDLERS(InitiativeController)

  // ---- Initiative register: progress and its clock ----------------------------------------------
  // The progress of the record now (initiative/progress.h); a failure inside gives 0.
  double GetProgress(const InitiativeModel& m) const;
  // The current instant of the register's rules; null restores the system clock (tests set one).
  void SetClock(std::function<toolkit::Time()> clock);
  toolkit::Time Now() const;

 private:
  mutable std::mutex clockLock_;
  std::function<toolkit::Time()> clock_;
  // ---- end of the initiative register's block -----------------------------------------------------
};

}  // namespace duvev::controllers
