// The progress of an initiative in percent, from its dates and its milestones: the one progress rule of
// duv-ev (the editor's save, the reads and the daily reconciliation all call it). Pure; thread-safe.
#pragma once

#include "apps/duv-ev/models/initiative.h"
#include "toolkit/time.h"

namespace duvev::controllers::initiative {

// With at least one named milestone, each milestone weighs its share of all milestones' days and counts
// whole once its end has passed, else in proportion to the days since its start; without one, the days
// since the start against the days from start to finish (100 once the finish has passed or the record
// is set as complete; 0 when start and finish fall on one day). Not rounded, but 99.99 or more is 100.
// `now` is the instant of the call.
double GetProgress(const InitiativeModel& m, const toolkit::Time& now);

}  // namespace duvev::controllers::initiative
