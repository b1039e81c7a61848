// The five status classes of a go-live milestone as aggregation expressions, built once for every
// rollout pipeline of rud-ev (the capability snapshot, the global capability rollout, the rollout map's
// waves, quarters and country summary). A milestone's class follows from its task status and slippage
// status alone (the program type, Non-ITO or not, decides none):
//   "C"                                      Live
//   "Not Started"                            NS
//   "Started"                                Delay ("Delay"), AoS ("Ahead of Schedule"), else NoChange
//   any other task status, or none           none
// Each flag is one "$cond" of its condition, the class value and the no-class value; every comparison
// is an "$eq" or "$ne" of the field path first and the exact text second, so a missing field equals no
// text ("$eq" false, "$ne" true).
//
//   // in a $project: "StatusLive": "Live" or "" ...
//   for (auto& [key, expr] : appshared::MilestoneStatusClass(appshared::kStoredStatusFields)) project.Set(key, expr);
//   // in a $group: "totalLive": {"$sum": 1 or 0} ...
//   auto flags = appshared::MilestoneStatusClass(appshared::kProjectedStatusFields, appshared::StatusForm::Count);
//
// Stateless; safe from any thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "toolkit/m.h"
#include "toolkit/value.h"

namespace appshared {

// The two field paths the conditions read.
struct MilestoneStatusFields {
  std::string TaskStatus;
  std::string SlippageStatus;
};

// The stored names of "MasterTask".
inline const MilestoneStatusFields kStoredStatusFields{"$TaskStatus", "$SlippageStatus"};
// The name the rollout map's projections give the slippage status.
inline const MilestoneStatusFields kProjectedStatusFields{"$TaskStatus", "$slippage_status"};

enum class StatusForm {
  Text,   // the class text ("Live", "NS", "Delay", "AoS", "NoChange") or the empty text
  Count,  // 1 or 0, for sums
};

// The five classes in their order: "Live", "NS", "Delay", "AoS", "NoChange".
const std::vector<std::string>& MilestoneStatusNames();

// The flags "StatusLive", "StatusNS", "StatusDelay", "StatusAoS", "StatusNoChange" (in this order) with
// their "$cond" expressions.
std::vector<std::pair<std::string, toolkit::Value>> MilestoneStatusClass(const MilestoneStatusFields& fields,
                                                                         StatusForm form = StatusForm::Text);

// The one "$cond" of a class named as MilestoneStatusNames gives it; the absent Value for another name.
toolkit::Value MilestoneStatusCondition(const std::string& status, const MilestoneStatusFields& fields,
                                        StatusForm form = StatusForm::Text);

// The class of a row whose flags are as the Text form gives them: the index in MilestoneStatusNames of
// the first flag that holds its class's name, -1 when none does.
int MilestoneClassOfFlags(const toolkit::M& row);

// The totals row every rollout pipeline's totals group gives, {"_id": null, "total": total, "totalLive":
// ..., "totalNoChange": ...}, from the milestones counted in all and per class (in MilestoneStatusNames'
// order).
toolkit::M MilestoneTotalsRow(int64_t total, const std::vector<int64_t>& byClass);

}  // namespace appshared
