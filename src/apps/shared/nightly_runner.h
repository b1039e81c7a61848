// The nightly job of the business applications: a background task that looks at the clock every few
// seconds and runs its job once a night, in the first local hour (00:00:00 to 00:59:59) of a day whose
// day of the month differs from that of the last run's start. duv-ev's progress reconciliation and
// rud-ev's master-task reconciliation are its users; each passes its clock, sleeper, interval, running
// mark, last-start time and job.
//
//   do NightlyTick(mark, lastStart, now(), job, onPanic); while (sleep(interval));     // RunNightly
//
// Only the day of the month is compared, so the zero time (day 1) as the last start means that a process
// started in the first hour of the 1st of a month waits for the 2nd. The running mark is set for the run
// and cleared on every way out of it, a failure escaping the job included, so the next night runs again.
//
// Threads: one task owns the mark and the time once it runs; nothing here locks. NightlyWake is
// thread-safe.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "toolkit/error.h"
#include "toolkit/time.h"

namespace appshared {

// Whether a run is due at `localNow` (a time shown in the local zone) after a run started at `lastStart`:
// the days of the month differ and the hour of `localNow` is 0. The running mark is the caller's.
bool NightlyRunDue(const toolkit::Time& lastStart, const toolkit::Time& localNow);

// Runs the job, handing a failure that escapes it (an exception) to `onPanic` as an error.
void GuardNightlyRun(const std::function<void()>& job, const std::function<void(const toolkit::Error&)>& onPanic);

// One look of a nightly task at `localNow`: when the mark is clear and a run is due, sets the mark and
// the last start, runs the job behind GuardNightlyRun and clears the mark. True when the job ran.
// `Mark` is a bool or an atomic bool.
template <class Mark>
bool NightlyTick(Mark& running, toolkit::Time& lastStart, const toolkit::Time& localNow,
                 const std::function<void()>& job, const std::function<void(const toolkit::Error&)>& onPanic) {
  if (running || !NightlyRunDue(lastStart, localNow)) return false;
  running = true;
  lastStart = localNow;
  GuardNightlyRun(job, onPanic);
  running = false;
  return true;
}

// The task's loop: a look, then a sleep of `intervalSeconds`, for as long as the sleeper answers true.
void RunNightly(const std::function<void()>& look, const std::function<bool(int64_t seconds)>& sleep,
                int64_t intervalSeconds);

// A sleep that a stop cuts short: Sleep waits the seconds and answers true, or answers false at once
// once Stop was called (then and ever after). The real sleeper of a task that its owner ends.
class NightlyWake {
 public:
  bool Sleep(int64_t seconds);
  void Stop();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool stopped_ = false;
};

}  // namespace appshared
