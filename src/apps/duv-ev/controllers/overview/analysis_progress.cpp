/*
 * Works out an initiative's progress in percent at a given instant. If at least one milestone has
 * a name, all milestones count, each weighted by its length; otherwise the initiative's own dates
 * and completion flag decide. Results are not clamped, so a start still ahead can give a negative
 * figure.
 */
#include "apps/duv-ev/controllers/overview/analysis_progress.h"

#include <vector>

#include "toolkit/value.h"

namespace duvev::controllers::overview {

namespace {

toolkit::Time AnalysisTime(const toolkit::M& m, const char* key) {
  const toolkit::Value* v = m.Find(key);
  return v ? v->AsTime() : toolkit::Time();
}

double AnalysisDays(const toolkit::Time& a, const toolkit::Time& b) {
  const double seconds = static_cast<double>(b.UnixSec() - a.UnixSec()) + (b.Nanos() - a.Nanos()) / 1e9;
  return seconds / 86400.0;
}

}  // namespace

double AnalysisProgress(const toolkit::M& o, const toolkit::Time& now) {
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
    for (const auto& ms : milestones) total += AnalysisDays(AnalysisTime(ms, "StartDate"), AnalysisTime(ms, "EndDate"));
    double p = 0;
    for (const auto& ms : milestones) {
      const toolkit::Time start = AnalysisTime(ms, "StartDate"), end = AnalysisTime(ms, "EndDate");
      const double span = AnalysisDays(start, end);
      // Milestones of 10 and 30 days weigh 0.25 and 0.75; with the first ended and the second 15
      // days in, the sum is 0.25 + 0.75 * 0.5 = 0.625, or 62.5 percent.
      const double weight = total != 0 ? span / total : 0;
      if (end.Before(now)) p += weight;
      else if (span != 0) p += weight * AnalysisDays(start, now) / span;
    }
    return p * 100;
  }
  const toolkit::Value* done = o.Find("SetAsComplete");
  const toolkit::Time start = AnalysisTime(o, "StartDate"), finish = AnalysisTime(o, "FinishDate");
  // Without a finish date an initiative has not finished (only the flag completes it).
  if ((!finish.IsZero() && finish.Before(now)) || (done && done->Bool())) return 100;
  const double span = finish.IsZero() ? 0 : AnalysisDays(start, finish);
  // Ten days into a span of 40 gives 25; a zero span gives 0 instead of a division by zero.
  return span != 0 ? AnalysisDays(start, now) / span * 100 : 0;
}

}  // namespace duvev::controllers::overview
