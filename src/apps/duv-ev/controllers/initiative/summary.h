// The summary counts of a hosted application's initiative records: records by business impact, by
// type, all of them, and the completed and remaining ones, with the switches that leave records out.
// Stateless; safe from any thread (each call uses the connection it is given).
#pragma once

#include <string>

#include "apps/shared/initiative_summary.h"
#include "dalven/connection.h"
#include "toolkit/m.h"
#include "toolkit/time.h"

namespace duvev::controllers::initiative {

using appshared::initiative::SummarySwitches;
using appshared::initiative::ZeroSummaryCounts;

// The summary map: "_id" 1 when a record was grouped, the six counts as whole numbers (0 when nothing
// groups or the grouping fails), "Initiatives_YTDCompleted" and "Initiatives_YTDRemaining" as
// floating-point numbers. A record is completed by the overview's rule (appshared::SummaryCompleted at
// `now`: set complete, or its milestones or dates say so), one without milestones or a finish date only
// when set complete; a failed read completes nothing.
toolkit::M SummaryCounts(const dalven::ConnectionPtr& conn, const std::string& table, const SummarySwitches& s,
                         const toolkit::Time& now);

}  // namespace duvev::controllers::initiative
