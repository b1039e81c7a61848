// The dashboards' own completion rule for one initiative (a stored document with "SetAsComplete",
// "StartDate", "FinishDate" and "Milestones"), in fractional days between instants; not the register's
// progress rule. Pure; thread-safe.
#pragma once

#include <cstdint>

#include "toolkit/m.h"
#include "toolkit/time.h"

namespace appshared {

// The progress in percent at `now`: with milestones, each named milestone adds its share of all
// milestones' days, whole once its end is passed (or within a day of it), in proportion to the days
// since its start once it has started (or starts within a day); without milestones, the days since the
// start against the days from start to finish, 100 once the finish has passed. Not clamped.
double SummaryProgress(const toolkit::M& initiative, const toolkit::Time& now);

// Set as complete, or a progress of 100 within 1e-9 (so weights that add up to just below 1 still
// complete a finished initiative).
bool SummaryCompleted(const toolkit::M& initiative, const toolkit::Time& now);

// Completed by the time rule alone: past its end dates (a progress of 100) but not set as complete. The
// summaries count these apart from the ones a person set complete, so a reader sees how many are done.
bool SummaryOverdue(const toolkit::M& initiative, const toolkit::Time& now);

// Both of the rules above for one initiative, its progress read once.
struct CompletionState {
  bool Completed = false, Overdue = false;
};
CompletionState CompletionOf(const toolkit::M& initiative, const toolkit::Time& now);

// The summary's two figures over a list of initiatives: `Completed` by SummaryCompleted (the overdue
// ones included) and `Overdue`, the part of them not set complete; one reading of each initiative.
struct SummaryCompletion {
  int64_t Completed = 0, Overdue = 0;
};
template <class List>
SummaryCompletion CountCompletion(const List& initiatives, const toolkit::Time& now) {
  SummaryCompletion out;
  for (const toolkit::M& r : initiatives) {
    const CompletionState c = CompletionOf(r, now);
    out.Completed += c.Completed;
    out.Overdue += c.Overdue;
  }
  return out;
}

}  // namespace appshared
