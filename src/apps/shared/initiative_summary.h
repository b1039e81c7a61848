// The summary counts of an initiative register: records by business impact ("High", "Medium", "Low"),
// by type ("CBLED", "BANKWIDE"), all of them, and the completed and remaining ones, with the switches
// that leave records out. Each application passes its collection, its record type and its progress
// rule. Stateless; safe from any thread (each call uses the connection it is given).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "apps/shared/store_reads.h"
#include "dalven/connection.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/error.h"
#include "toolkit/m.h"

namespace appshared::initiative {

struct SummarySwitches {
  bool NoCBLED = false, NoBankWide = false, NoCompleted = false, NoRemaining = false;
  bool NoHigh = false, NoMedium = false, NoLow = false;
};

// A progress counts as complete from 100 less the project's tolerance of every completion test.
inline constexpr double kCompleteFrom = 100 - 1e-9;

// The summary and what failed on the way: `ReadError` of the read that finds the completed records
// (which then complete nothing), `GroupError` of the counting (whose counts are then 0).
struct SummaryAnswer {
  toolkit::M Counts;
  toolkit::Error ReadError, GroupError;
};

// The exclusion filters of the switches ("type" / "BusinessImpact" not equal to the excluded value).
dalven::Filters SummaryExclusions(const SummarySwitches& s);

// The counting pipeline: an optional "$match" of "$and" over the exclusions and, for NoCompleted /
// NoRemaining, "InitiativeID" "$in" / "$nin" the completed ids (as values), then the one "$group".
toolkit::List SummaryPipeline(const SummarySwitches& s, const toolkit::List& completedIDs);

// Runs the pipeline on the table and adds "Initiatives_YTDCompleted" = completed and
// "Initiatives_YTDRemaining" = the count of "Initiative" less completed.
SummaryAnswer SummaryOfCompleted(const dalven::ConnectionPtr& conn, const std::string& table,
                                 const SummarySwitches& s, const toolkit::List& completedIDs, double completed,
                                 toolkit::Error readError);

// The zero summary: the six counts 0 and both figures 0.
toolkit::M ZeroSummaryCounts();

// The whole summary: the records the exclusions keep, read as Record (only the fields named in
// `progressFields`), each of whose progress is at least kCompleteFrom adds its "InitiativeID" to the
// completed list and 1 to the completed count; then the counting.
template <class Record>
SummaryAnswer SummaryCounts(const dalven::ConnectionPtr& conn, const std::string& table, const SummarySwitches& s,
                            const std::vector<std::string>& progressFields,
                            const std::function<double(const Record&)>& progress,
                            const std::function<std::string(const Record&)>& initiativeID) {
  std::vector<Record> rows;
  auto q = conn->NewQuery()->From(table);
  const dalven::Filters exclusions = SummaryExclusions(s);
  if (!exclusions.empty()) q->Where(exclusions);
  q->Select(progressFields);
  toolkit::Error rerr = ReadAll(q, &rows);
  if (rerr) rows.clear();  // a failed read completes nothing
  double completed = 0;
  toolkit::List ids;
  for (const auto& r : rows)
    if (progress(r) >= kCompleteFrom) {
      completed += 1;
      ids.push_back(toolkit::Value(initiativeID(r)));
    }
  return SummaryOfCompleted(conn, table, s, ids, completed, rerr);
}

}  // namespace appshared::initiative
