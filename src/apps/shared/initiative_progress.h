// The exact progress rule of an initiative held as a map of its stored keys ("Milestones",
// "StartDate", "FinishDate", "SetAsComplete"): elapsed fractional days between instants (hours / 24),
// neither rounded nor clamped. Pure; thread-safe.
#pragma once

#include <functional>
#include <mutex>

#include "toolkit/m.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace appshared::initiative {

// With at least one named milestone ("Milestones"), the sum over all milestones of their share of the
// milestones' total days, whole once the end is passed, else times the days since the start over the
// milestone's days; otherwise 100 once "FinishDate" is passed or "SetAsComplete" holds, else the days
// since "StartDate" over the days to "FinishDate"; times 100. Zero divisors give 0. A start ahead of
// `now` gives a negative value; 99.995 stays 99.995.
//
// With `Saturating`, a span is the signed difference of the two instants in nanoseconds, held at the
// limits of a signed 64-bit count (about 106,751.99 days) when it lies beyond them, and a missing
// "FinishDate" is the zero time like any other date: it lies in the past, so the initiative has
// finished. Without it (the default), spans are exact fractional days and a missing "FinishDate" means
// not finished.
struct ProgressSpans {
  bool Saturating = false;
};
double ExactProgress(const toolkit::M& o, const toolkit::Time& now, ProgressSpans spans = {});

// The rule over a record with StartDate, FinishDate, SetAsComplete and Milestones (each with Name,
// StartDate and EndDate); nothing else of the record is read.
template <class R>
double RecordProgress(const R& r, const toolkit::Time& now, ProgressSpans spans = {}) {
  toolkit::List milestones;
  for (const auto& m : r.Milestones)
    milestones.push_back(toolkit::Value(toolkit::M{{"Name", toolkit::Value(m.Name)},
                                                   {"StartDate", toolkit::Value(m.StartDate)},
                                                   {"EndDate", toolkit::Value(m.EndDate)}}));
  const toolkit::M form{{"Milestones", toolkit::Value(milestones)},
                        {"StartDate", toolkit::Value(r.StartDate)},
                        {"FinishDate", toolkit::Value(r.FinishDate)},
                        {"SetAsComplete", toolkit::Value(r.SetAsComplete)}};
  return ExactProgress(form, now, spans);
}

// The clock a register's progress rule reads: the real one unless a test set another. Thread-safe.
class ProgressClock {
 public:
  void Set(std::function<toolkit::Time()> clock) {
    std::lock_guard<std::mutex> lock(lock_);
    clock_ = std::move(clock);
  }
  toolkit::Time Now() const {
    std::function<toolkit::Time()> c;
    {
      std::lock_guard<std::mutex> lock(lock_);
      c = clock_;
    }
    return c ? c() : toolkit::Time::Now();
  }

 private:
  mutable std::mutex lock_;
  std::function<toolkit::Time()> clock_;
};

}  // namespace appshared::initiative
