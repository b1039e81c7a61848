#include "apps/shared/nightly_runner.h"

#include <chrono>
#include <exception>

#include "apps/shared/avoid_panic.h"

namespace appshared {

bool NightlyRunDue(const toolkit::Time& lastStart, const toolkit::Time& localNow) {
  const toolkit::CivilTime now = localNow.Civil();
  return lastStart.Day() != now.day && now.hour == 0;
}

void GuardNightlyRun(const std::function<void()>& job, const std::function<void(const toolkit::Error&)>& onPanic) {
  try {
    job();
  } catch (...) {
    if (onPanic) onPanic(toolkit::Error(CurrentPanicText()));
  }
}

void RunNightly(const std::function<void()>& look, const std::function<bool(int64_t seconds)>& sleep,
                int64_t intervalSeconds) {
  do {
    look();
  } while (sleep(intervalSeconds));
}

bool NightlyWake::Sleep(int64_t seconds) {
  std::unique_lock lock(mu_);
  return !cv_.wait_for(lock, std::chrono::seconds(seconds), [this] { return stopped_; });
}

void NightlyWake::Stop() {
  {
    std::lock_guard lock(mu_);
    stopped_ = true;
  }
  cv_.notify_all();
}

}  // namespace appshared
