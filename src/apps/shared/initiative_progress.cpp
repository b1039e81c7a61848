#include "apps/shared/initiative_progress.h"

#include <vector>

#include "toolkit/value.h"

namespace appshared::initiative {

namespace {

toolkit::Time ExactProgressTime(const toolkit::M& m, const char* key) {
  const toolkit::Value* v = m.Find(key);
  return v ? v->AsTime() : toolkit::Time();
}

double ExactProgressDays(const toolkit::Time& a, const toolkit::Time& b) {
  const double seconds = static_cast<double>(b.UnixSec() - a.UnixSec()) + (b.Nanos() - a.Nanos()) / 1e9;
  return seconds / 86400.0;
}

}  // namespace

double ExactProgress(const toolkit::M& o, const toolkit::Time& now) {
  std::vector<toolkit::M> milestones;
  bool named = false;
  if (const toolkit::Value* list = o.Find("Milestones"); list && list->IsList())
    for (const auto& item : list->Items()) {
      toolkit::M ms = item.IsMap() ? item.AsM() : toolkit::M();
      const toolkit::Value* name = ms.Find("Name");
      if (name && name->IsString() && !name->Str().empty()) named = true;
      milestones.push_back(ms);
    }
  if (named) {
    double total = 0;
    for (const auto& ms : milestones) total += ExactProgressDays(ExactProgressTime(ms, "StartDate"), ExactProgressTime(ms, "EndDate"));
    double p = 0;
    for (const auto& ms : milestones) {
      const toolkit::Time start = ExactProgressTime(ms, "StartDate"), end = ExactProgressTime(ms, "EndDate");
      const double span = ExactProgressDays(start, end);
      const double weight = total != 0 ? span / total : 0;
      if (end.Before(now)) p += weight;
      else if (span != 0) p += weight * ExactProgressDays(start, now) / span;
    }
    return p * 100;
  }
  const toolkit::Value* done = o.Find("SetAsComplete");
  const toolkit::Time start = ExactProgressTime(o, "StartDate"), finish = ExactProgressTime(o, "FinishDate");
  // Without a finish date an initiative has not finished (only the flag completes it).
  if ((!finish.IsZero() && finish.Before(now)) || (done && done->Bool())) return 100;
  const double span = finish.IsZero() ? 0 : ExactProgressDays(start, finish);
  return span != 0 ? ExactProgressDays(start, now) / span * 100 : 0;
}

}  // namespace appshared::initiative
