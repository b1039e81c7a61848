/*
 * Supplies the building blocks of the metric views and the radar: joined owner texts, row filters
 * and counts, and the reading and shaping of radar categories. The filters let everything through
 * when the request names nothing. Radar data passes from ReadRadarYear's stored maps, through the
 * caller's counting, to RadarEntry.
 */
#include "apps/shared/initiative_views.h"

#include "dalven/cursor.h"
#include "toolkit/convert.h"

namespace appshared::initiative {

using toolkit::M;
using toolkit::Value;

std::string JoinNames(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) {
    if (!out.empty()) out += ", ";
    out += n;
  }
  return out;
}

std::string OwnersText(const std::string& executives, const std::string& managers, bool separatorWithoutManagers) {
  if (executives.empty()) return managers;
  if (managers.empty()) return separatorWithoutManagers ? executives + " / " : executives;
  return executives + " / " + managers;
}

bool ProgressStatePasses(const std::vector<std::string>& status, double progress, bool completedNeedsFlag,
                         bool setAsComplete) {
  if (status.empty()) return true;
  const bool remaining = std::find(status.begin(), status.end(), "Remaining") != status.end();
  const bool completed = std::find(status.begin(), status.end(), "Completed") != status.end();
  if (remaining && completed) return true;
  // This limit and IsComplete's are the same number, so no progress is both: 99.5 is remaining,
  // 99.9999999999 is complete.
  if (remaining && progress < 100 - kCompleteTolerance) return true;
  return completed && IsComplete(progress) && (!completedNeedsFlag || setAsComplete);
}

// A list of only unknown texts gives no codes, which ImpactPasses treats as no filter.
std::vector<int64_t> MetricImpactCodes(const std::vector<std::string>& texts) {
  std::vector<int64_t> codes;
  for (const auto& t : texts) {
    if (t == "Direct") codes.push_back(1);
    else if (t == "Indirect") codes.push_back(2);
  }
  return codes;
}

bool ImpactPasses(const std::vector<int64_t>& codes, int64_t code) {
  return codes.empty() || std::find(codes.begin(), codes.end(), code) != codes.end();
}

void CategoryCount::Add(const std::string& initiativeID, bool counts) {
  if (distinct_) {
    // Links (X, false), (X, true), (Y, true) count 1 in distinct mode, since X is already seen
    // when its counting link arrives.
    if (std::find(seen_.begin(), seen_.end(), initiativeID) != seen_.end()) return;
    seen_.push_back(initiativeID);
  }
  if (counts) ++count_;
}

ImpactCounts CountImpacts(const std::vector<M>& rows) {
  ImpactCounts c;
  for (const auto& r : rows) {
    const int64_t type = r.GetInt("type");
    if (type == 0) ++c.Na;
    else if (type == 1) ++c.Direct;
    else if (type == 2) ++c.Indirect;
  }
  return c;
}

RadarYear ReadRadarYear(const dalven::QueryPtr& q) {
  auto [cur, qerr] = q->Cursor();
  if (qerr || !cur) {
    q->Close();
    // A missing cursor without an error gets one here, because RadarAnalysis ends a year's read
    // only on a set error.
    return {qerr ? qerr : toolkit::Error("No cursor"), {}};
  }
  std::vector<M> categories;
  cur->Fetch(&categories, 0, true);  // a failure while reading keeps the categories read
  q->Close();
  return {toolkit::Error(), std::move(categories)};
}

Value RadarEntry(const M& category, int64_t initiatives) {
  // A missing key becomes an empty text or 0, so the entry keeps its five keys.
  auto text = [&](const char* key) {
    const Value* v = category.Find(key);
    return v ? toolkit::ToString(*v) : std::string();
  };
  auto number = [&](const char* key) {
    const Value* v = category.Find(key);
    return v ? v->Int() : int64_t(0);
  };
  return Value(M{{"Id", Value(number("_id"))}, {"Idx", text("idx")}, {"Name", text("name")},
                 {"Seq", Value(number("seq"))}, {"Initiatives", Value(initiatives)}});
}

}  // namespace appshared::initiative
