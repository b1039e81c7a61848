/*
 * Works out an initiative's percentage from weighted milestones, a plain 100, or elapsed days over
 * the whole span, and hands it out through a wrapper that runs the calculation inside AvoidPanic.
 */
#include "apps/duv-ev/controllers/initiative/progress.h"

#include "apps/duv-ev/controllers/base/avoid_panic.h"
#include "apps/duv-ev/helper/days.h"

namespace duvev::controllers::initiative {

namespace {

double ProgressOf(const InitiativeModel& m, const toolkit::Time& now) {
  using duvev::helper::GetDaysBetween;
  bool named = false;
  for (const auto& ms : m.Milestones)
    if (!ms.Name.empty()) named = true;
  double progress = 0;
  if (named) {
    double total = 0;
    for (const auto& ms : m.Milestones) total += GetDaysBetween(ms.StartDate, ms.EndDate);
    double p = 0;
    for (const auto& ms : m.Milestones) {
      const double d = GetDaysBetween(ms.StartDate, ms.EndDate);
      // Milestones of 10 and 30 days weigh 0.25 and 0.75; with the first ended and the second 15
      // days in, p is 0.25 + 0.75 * 15 / 30 = 0.625, giving 62.5.
      const double w = total != 0 ? d / total : 0;
      if (ms.EndDate.Before(now)) {
        p += w;
      } else if (d != 0) {
        // d cannot be zero here, so the division is defined; an unended milestone of zero days
        // adds nothing.
        p += w * GetDaysBetween(ms.StartDate, now) / d;
      }
    }
    progress = 100 * p;
  } else if ((!m.FinishDate.IsZero() && m.FinishDate.Before(now)) || m.SetAsComplete) {
    // An initiative without a finish date has not finished: only a finish date that has passed, or the
    // flag, completes it.
    progress = 100;
  } else {
    const double span = m.FinishDate.IsZero() ? 0 : GetDaysBetween(m.StartDate, m.FinishDate);
    progress = span != 0 ? 100 * GetDaysBetween(m.StartDate, now) / span : 0;
  }
  return progress >= 99.99 ? 100 : progress;
}

}  // namespace

double GetProgress(const InitiativeModel& m, const toolkit::Time& now) {
  return AvoidPanic([&] { return ProgressOf(m, now); });
}

}  // namespace duvev::controllers::initiative
