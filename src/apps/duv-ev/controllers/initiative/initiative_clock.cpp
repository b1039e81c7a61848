/*
 * Gives the controller a replaceable clock: SetClock stores it, Now reads it under the same lock,
 * and GetProgress measures a record at that instant.
 */
#include "apps/duv-ev/controllers/initiative/progress.h"
#include "apps/duv-ev/controllers/initiative/initiative_controller.h"

namespace duvev::controllers {

double InitiativeController::GetProgress(const InitiativeModel& m) const {
  return initiative::GetProgress(m, Now());
}

void InitiativeController::SetClock(std::function<toolkit::Time()> clock) {
  std::lock_guard<std::mutex> lock(clockLock_);
  clock_ = std::move(clock);
}

toolkit::Time InitiativeController::Now() const {
  std::function<toolkit::Time()> clock;
  {
    // Copied under the lock but called outside it, so a clock that calls SetClock does not
    // deadlock.
    std::lock_guard<std::mutex> lock(clockLock_);
    clock = clock_;
  }
  return clock ? clock() : toolkit::Time::Now();
}

}  // namespace duvev::controllers
