/*
 * Counts an initiative table in one aggregation and adds the completed and remaining figures to
 * the result. The switches for type and impact become filters for the query that finds the
 * completed records and match conditions for the counting, both built from one exclusion table so
 * that they agree. The completed ids must be known before the counting, because the pipeline can
 * select by them. Failures travel in the answer beside the counts.
 */
#include "apps/shared/initiative_summary.h"

#include <cmath>

#include "apps/shared/deserialize.h"

namespace appshared::initiative {

namespace {

// The one group of the summary, kept as the JSON text the panel's counts are defined by.
constexpr const char* kSummaryGroup = R"({"$group": {"_id": 1,
  "BusinessImpactHigh": {"$sum": {"$cond": [{"$eq": ["$BusinessImpact", "High"]}, 1, 0]}},
  "BusinessImpactMedium": {"$sum": {"$cond": [{"$eq": ["$BusinessImpact", "Medium"]}, 1, 0]}},
  "BusinessImpactLow": {"$sum": {"$cond": [{"$eq": ["$BusinessImpact", "Low"]}, 1, 0]}},
  "CBLED": {"$sum": {"$cond": [{"$eq": ["$type", "CBLED"]}, 1, 0]}},
  "BANKWIDE": {"$sum": {"$cond": [{"$eq": ["$type", "BANKWIDE"]}, 1, 0]}},
  "Initiative": {"$sum": 1}}})";

// These must match the output names in kSummaryGroup, since each is used to read the group's row
// and to fill the zero counts.
const char* const kSummaryCountKeys[] = {"BusinessImpactHigh", "BusinessImpactMedium", "BusinessImpactLow",
                                         "CBLED", "BANKWIDE", "Initiative"};

struct Exclusion {
  // A pointer to member lets one loop test the switch of each table row.
  bool SummarySwitches::*on;
  const char* field;
  const char* value;
};
const Exclusion kExclusions[] = {{&SummarySwitches::NoCBLED, "type", "CBLED"},
                                 {&SummarySwitches::NoBankWide, "type", "BANKWIDE"},
                                 {&SummarySwitches::NoHigh, "BusinessImpact", "High"},
                                 {&SummarySwitches::NoMedium, "BusinessImpact", "Medium"},
                                 {&SummarySwitches::NoLow, "BusinessImpact", "Low"}};

toolkit::M ZeroCounts() {
  toolkit::M m;
  for (const char* k : kSummaryCountKeys) m.Set(k, toolkit::Value(int64_t{0}));
  return m;
}

toolkit::Value Condition(const char* field, const char* op, toolkit::Value v) {
  return toolkit::Value(toolkit::M{{field, toolkit::Value(toolkit::M{{op, std::move(v)}})}});
}

}  // namespace

dalven::Filters SummaryExclusions(const SummarySwitches& s) {
  dalven::Filters out;
  for (const auto& e : kExclusions)
    if (s.*e.on) out.push_back(dalven::Ne(e.field, e.value));
  return out;
}

toolkit::List SummaryPipeline(const SummarySwitches& s, const toolkit::List& completedIDs) {
  toolkit::List conditions;
  for (const auto& e : kExclusions)
    if (s.*e.on) conditions.push_back(Condition(e.field, "$ne", toolkit::Value(e.value)));
  if (s.NoCompleted) conditions.push_back(Condition("InitiativeID", "$in", toolkit::Value(completedIDs)));
  if (s.NoRemaining) conditions.push_back(Condition("InitiativeID", "$nin", toolkit::Value(completedIDs)));
  toolkit::List stages;
  // The conditions go into a list under $and because two can name the same field: NoCBLED and
  // NoBankWide both restrict "type", which a single map could not hold twice.
  if (!conditions.empty())
    stages.push_back(toolkit::Value(toolkit::M{{"$match", toolkit::Value(toolkit::M{{"$and", toolkit::Value(conditions)}})}}));
  toolkit::M group;
  appshared::Deserialize(kSummaryGroup, &group);
  stages.push_back(toolkit::Value(group));
  return stages;
}

SummaryAnswer SummaryOfCompleted(const dalven::ConnectionPtr& conn, const std::string& table,
                                 const SummarySwitches& s, const toolkit::List& completedIDs, double completed,
                                 toolkit::Error readError) {
  SummaryAnswer out;
  out.ReadError = std::move(readError);
  auto [grouped, perr] =
      FetchAll(conn->NewQuery()->From(table)->Command("pipe", toolkit::Value(SummaryPipeline(s, completedIDs))));
  out.GroupError = perr;
  // A group over no matching records yields no row at all, so an empty result takes the zero
  // branch just as an error does.
  if (!perr && !grouped.empty()) {
    out.Counts.Set("_id", toolkit::Value(int64_t{1}));
    // Sums are read as floating point and rounded, so the answer holds 64-bit integers whatever
    // number type the store returned.
    for (const char* key : kSummaryCountKeys)
      out.Counts.Set(key, toolkit::Value(static_cast<int64_t>(std::llround(grouped.front().GetFloat64(key)))));
  } else {
    out.Counts = ZeroCounts();
  }
  // With 12 counted and 5 completed, 7 remain; completed is the caller's figure, not one from the
  // pipeline.
  const double total = out.Counts.GetFloat64("Initiative");
  out.Counts.Set("Initiatives_YTDCompleted", toolkit::Value(completed));
  out.Counts.Set("Initiatives_YTDRemaining", toolkit::Value(total - completed));
  return out;
}

toolkit::M ZeroSummaryCounts() {
  toolkit::M m = ZeroCounts();
  m.Set("Initiatives_YTDCompleted", toolkit::Value(0.0));
  m.Set("Initiatives_YTDRemaining", toolkit::Value(0.0));
  return m;
}

}  // namespace appshared::initiative
