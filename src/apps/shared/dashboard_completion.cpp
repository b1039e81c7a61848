#include "apps/shared/dashboard_completion.h"

#include <vector>

#include "toolkit/value.h"

namespace appshared {

namespace {

toolkit::Time CompletionTime(const toolkit::M& m, const char* key) {
  const toolkit::Value* v = m.Find(key);
  return v ? v->AsTime() : toolkit::Time();
}

// b minus a in days, as a fraction.
double CompletionDays(const toolkit::Time& a, const toolkit::Time& b) {
  const double seconds = static_cast<double>(b.UnixSec() - a.UnixSec()) + (b.Nanos() - a.Nanos()) / 1e9;
  return seconds / 86400.0;
}

bool WithinADay(double days) { return days > -1 && days < 1; }

}  // namespace

double SummaryProgress(const toolkit::M& initiative, const toolkit::Time& now) {
  const toolkit::Value* list = initiative.Find("Milestones");
  if (list && list->IsList() && list->Len() > 0) {
    // Each milestone's entries, shared with the initiative's (an entry that is no map reads as none).
    std::vector<toolkit::M> milestones;
    milestones.reserve(list->Len());
    double total = 0;
    for (const auto& item : list->Items()) {
      milestones.push_back(item.IsMap() ? item.AsM() : toolkit::M());
      total += CompletionDays(CompletionTime(milestones.back(), "StartDate"), CompletionTime(milestones.back(), "EndDate"));
    }
    double progress = 0;
    for (const auto& ms : milestones) {
      const toolkit::Value* name = ms.Find("Name");
      if (!name || !name->IsString() || name->Str().empty()) continue;
      const toolkit::Time start = CompletionTime(ms, "StartDate");
      const toolkit::Time end = CompletionTime(ms, "EndDate");
      const double span = CompletionDays(start, end);
      const double weight = total != 0 ? span / total : 0;
      const double sinceStart = CompletionDays(start, now);
      if (!(now.After(start) || WithinADay(sinceStart))) continue;
      if (end.Before(now) || WithinADay(CompletionDays(end, now))) {
        progress += weight * 100;
      } else if (span != 0) {
        progress += weight * sinceStart / span * 100;
      }
    }
    return progress;
  }
  const toolkit::Time start = CompletionTime(initiative, "StartDate");
  const toolkit::Time finish = CompletionTime(initiative, "FinishDate");
  if (now.After(finish)) return 100;
  const double span = CompletionDays(start, finish);
  return span != 0 ? CompletionDays(start, now) / span * 100 : 0;
}

namespace {

bool SetAsComplete(const toolkit::M& initiative) {
  const toolkit::Value* done = initiative.Find("SetAsComplete");
  return done && done->Bool();
}

}  // namespace

bool SummaryCompleted(const toolkit::M& initiative, const toolkit::Time& now) {
  if (SetAsComplete(initiative)) return true;
  return SummaryProgress(initiative, now) >= 100 - 1e-9;
}

bool SummaryOverdue(const toolkit::M& initiative, const toolkit::Time& now) {
  return !SetAsComplete(initiative) && SummaryProgress(initiative, now) >= 100 - 1e-9;
}

CompletionState CompletionOf(const toolkit::M& initiative, const toolkit::Time& now) {
  if (SetAsComplete(initiative)) return {true, false};
  const bool done = SummaryProgress(initiative, now) >= 100 - 1e-9;
  return {done, done};
}

}  // namespace appshared
