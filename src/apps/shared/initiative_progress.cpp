#include "apps/shared/initiative_progress.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "toolkit/value.h"

namespace appshared::initiative {

namespace {

toolkit::Time ExactProgressTime(const toolkit::M& m, const char* key) {
  const toolkit::Value* v = m.Find(key);
  return v ? v->AsTime() : toolkit::Time();
}

double ExactProgressDays(const toolkit::Time& a, const toolkit::Time& b, ProgressSpans spans) {
  if (spans.Saturating) {
    // Computed wide and held at the limits of a signed 64-bit count of nanoseconds on purpose: a span
    // from the zero time to any recent date lies beyond them.
    constexpr __int128 kMax = std::numeric_limits<int64_t>::max(), kMin = std::numeric_limits<int64_t>::min();
    __int128 ns = (static_cast<__int128>(b.UnixSec()) - a.UnixSec()) * 1000000000 + (b.Nanos() - a.Nanos());
    const int64_t held = static_cast<int64_t>(std::clamp(ns, kMin, kMax));
    constexpr int64_t kHour = 3600LL * 1000000000LL;
    const double hours = static_cast<double>(held / kHour) + static_cast<double>(held % kHour) / kHour;
    return hours / 24;
  }
  const double seconds = static_cast<double>(b.UnixSec() - a.UnixSec()) + (b.Nanos() - a.Nanos()) / 1e9;
  return seconds / 86400.0;
}

}  // namespace

double ExactProgress(const toolkit::M& o, const toolkit::Time& now, ProgressSpans spans) {
  const auto days = [spans](const toolkit::Time& a, const toolkit::Time& b) { return ExactProgressDays(a, b, spans); };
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
    for (const auto& ms : milestones) total += days(ExactProgressTime(ms, "StartDate"), ExactProgressTime(ms, "EndDate"));
    double p = 0;
    for (const auto& ms : milestones) {
      const toolkit::Time start = ExactProgressTime(ms, "StartDate"), end = ExactProgressTime(ms, "EndDate");
      const double span = days(start, end);
      const double weight = total != 0 ? span / total : 0;
      if (end.Before(now)) p += weight;
      else if (span != 0) p += weight * days(start, now) / span;
    }
    return p * 100;
  }
  const toolkit::Value* done = o.Find("SetAsComplete");
  const toolkit::Time start = ExactProgressTime(o, "StartDate"), finish = ExactProgressTime(o, "FinishDate");
  // Without a finish date an initiative has not finished (only the flag completes it), unless the zero
  // time counts as a date.
  const bool finishKnown = spans.Saturating || !finish.IsZero();
  if ((finishKnown && finish.Before(now)) || (done && done->Bool())) return 100;
  const double span = finishKnown ? days(start, finish) : 0;
  return span != 0 ? days(start, now) / span * 100 : 0;
}

}  // namespace appshared::initiative
