// The exact progress rule of an initiative held as a map of its stored keys ("Milestones",
// "StartDate", "FinishDate", "SetAsComplete"): elapsed fractional days between instants (hours / 24),
// neither rounded nor clamped. Pure; thread-safe.
#pragma once

#include "toolkit/m.h"
#include "toolkit/time.h"

namespace appshared::initiative {

// With at least one named milestone ("Milestones"), the sum over all milestones of their share of the
// milestones' total days, whole once the end is passed, else times the days since the start over the
// milestone's days; otherwise 100 once "FinishDate" is passed or "SetAsComplete" holds, else the days
// since "StartDate" over the days to "FinishDate"; times 100. Zero divisors give 0. A start ahead of
// `now` gives a negative value; 99.995 stays 99.995.
double ExactProgress(const toolkit::M& o, const toolkit::Time& now);

}  // namespace appshared::initiative
