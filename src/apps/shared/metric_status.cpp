/*
 * Runs aggregation pipelines over the metric value rows and turns the groups into status figures:
 * the latest period with actual values, the totals per colour, and the counts per place.
 * LatestActualPeriod and getMetricStatus share ActualValueConditions, whereas NumberOfMetric goes
 * through StatusGroups, which does not test the actual, so it can count rows the other two leave
 * out. The store groups by metric, and NumberOfMetric then picks the wanted metrics in memory and
 * sums them in StatusBuckets. Ids from KeyMetricIds compare correctly there because both sides are
 * made by CountText.
 */
#include "apps/shared/metric_status.h"

#include <algorithm>
#include <unordered_map>

#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/convert.h"

namespace appshared {

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// Returned as a list for "$and" because "actualytd" is tested twice and one map could hold that
// key only once. "$ne" also passes rows that lack the field.
List ActualValueConditions() {
  return List{Value(M{{"actualytd", Value(M{{"$ne", Value(kNotAvailableMarker)}})}}),
              Value(M{{"actualytd", Value(M{{"$ne", Value(int64_t{0})}})}}), Value(M{{"rag", Value(M{{"$ne", ""}})}})};
}

// Status counts under keys in order of first appearance; a key marked present without counts has zeros.
struct StatusBuckets {
  struct Counts {
    int64_t red = 0, amber = 0, green = 0;
  };
  // Keeps the row order, which the unordered map does not have; At is the only place that adds to
  // either, so the two hold the same keys.
  std::vector<std::string> order;
  std::unordered_map<std::string, Counts> byKey;

  Counts& At(const std::string& key) {
    auto [it, added] = byKey.try_emplace(key);
    if (added) order.push_back(key);
    return it->second;
  }
  // Leaves the counts of a key already present untouched, so marking a place after counting it
  // does no harm.
  void Mark(const std::string& key) { At(key); }
  void Add(const std::string& key, const std::string& status, int64_t count) {
    // The key is created before the status is looked at, so an unknown status still yields a row,
    // with zeros.
    Counts& c = At(key);
    if (status == "red") c.red += count;
    else if (status == "amber") c.amber += count;
    else if (status == "green") c.green += count;
  }
  // One row per key; `split` cuts "country|major" into its two parts.
  Value Rows(bool split) const {
    List rows;
    for (const auto& key : order) {
      const Counts& c = byKey.at(key);
      std::string country = key, major = key;
      if (split) {
        // "A|X" gives country "A" and major region "X"; "A" alone gives an empty major region, and
        // of "A|X|Y" the "Y" is dropped.
        const size_t bar = key.find('|');
        country = key.substr(0, bar);
        major = bar == std::string::npos ? std::string() : key.substr(bar + 1);
        const size_t next = major.find('|');
        if (next != std::string::npos) major = major.substr(0, next);
      }
      rows.push_back(Value(M{{"Country", country}, {"MajorRegion", major}, {"AMBER", Value(c.amber)},
                             {"GREEN", Value(c.green)}, {"RED", Value(c.red)}}));
    }
    return Value(rows);
  }
};

// The values of the period, not without status, in the geography, grouped by status, geography and
// metric (and major region).
std::pair<std::vector<M>, toolkit::Error> StatusGroups(const dalven::ConnectionPtr& conn, const std::string& table,
                                                       const StatusCountPlan& plan, const toolkit::Time& period) {
  List places(plan.Geography.begin(), plan.Geography.end());
  M match{{"country", Value(M{{"$in", Value(places)}})}, {"rag", Value(M{{"$ne", ""}})}, {"period", Value(period)}};
  // The metric is part of the key so that one query serves all metrics and the caller can pick out
  // the ones it wants.
  M key{{"rag", "$rag"}, {"country", "$country"}, {"bmid", "$bmid"}};
  if (plan.WithMajorRegion) key.Set("major", "$majorregion");
  List stages{Value(M{{"$match", Value(match)}}),
              Value(M{{"$group", Value(M{{"_id", Value(key)}, {"ragCount", Value(M{{"$sum", 1}})}})}})};
  // Grouping promises no order of its own, and the order of the groups decides the order in which
  // places first enter the buckets.
  if (plan.SortedByCountry) stages.push_back(Value(M{{"$sort", Value(M{{"_id.country", 1}})}}));
  return FetchAll(conn->NewQuery()->From(table)->Command("pipe", Value(stages)));
}

}  // namespace

std::string CountText(const M& m, const char* key) {
  const Value* v = m.Find(key);
  return v ? toolkit::ToString(*v) : std::string();
}

int64_t CountInt(const M& m, const char* key) {
  const Value* v = m.Find(key);
  return v ? toolkit::ToInt(*v, "RoundAuto") : 0;
}

// An "_id" that is missing or no map gives an empty M, from which CountText reads "" for every
// part.
M GroupKey(const M& row) {
  const Value* id = row.Find("_id");
  return id && id->IsMap() ? id->AsM() : M();
}

// Has three outcomes: an error, no period and no error when no row qualifies, or the period
// itself.
std::pair<std::optional<Value>, toolkit::Error> LatestActualPeriod(const dalven::ConnectionPtr& conn,
                                                                   const std::string& table) {
  if (!conn) return {std::nullopt, toolkit::Error("No connection")};
  // Grouping leaves one row per distinct period, so the descending sort and the limit of 1 give
  // the newest.
  List pipe{Value(M{{"$match", Value(M{{"$and", Value(ActualValueConditions())}})}}),
            Value(M{{"$group", Value(M{{"_id", "$period"}})}}), Value(M{{"$sort", Value(M{{"_id", -1}})}}),
            Value(M{{"$limit", 1}})};
  auto [rows, err] = FetchAll(conn->NewQuery()->From(table)->Command("pipe", Value(pipe)));
  if (err) return {std::nullopt, err};
  if (rows.empty()) return {std::nullopt, toolkit::Error()};
  return {rows.front().Get("_id"), toolkit::Error()};
}

std::pair<toolkit::Error, M> getMetricStatus(const dalven::ConnectionPtr& conn, const std::string& table,
                                             const toolkit::Time& period) {
  if (!conn) return {toolkit::Error("No connection"), M::Nil()};
  List conditions = ActualValueConditions();
  conditions.push_back(Value(M{{"period", Value(period)}}));
  List pipe{Value(M{{"$match", Value(M{{"$and", Value(conditions)}})}}),
            Value(M{{"$group", Value(M{{"_id", "$rag"}, {"totalRag", Value(M{{"$sum", 1}})}})}})};
  auto [rows, err] = FetchAll(conn->NewQuery()->From(table)->Command("pipe", Value(pipe)));
  if (err) return {err, M::Nil()};
  // Starts from zeros so that all three keys are present even when a colour has no rows.
  M answer{{"Red", Value(int64_t{0})}, {"Amber", Value(int64_t{0})}, {"Green", Value(int64_t{0})}};
  for (const auto& row : rows) {
    const Value* id = row.Find("_id");
    // Rows without a "rag" pass the "$ne" test and group under a null id, which is skipped here.
    if (!id || !id->IsString()) continue;
    const std::string& s = id->Str();
    const char* key = s == "red" ? "Red" : s == "amber" ? "Amber" : s == "green" ? "Green" : nullptr;
    // Set can overwrite rather than add because the grouping gives one row per status.
    if (key) answer.Set(key, Value(toolkit::ToInt(row.Get("totalRag"), "RoundAuto")));
  }
  return {toolkit::Error(), answer};
}

// Keeps duplicates and the order of the entries; an entry without an "id" contributes "".
// NumberOfMetric walks the list as it is, so an id listed twice has its groups counted twice.
std::vector<std::string> KeyMetricIds(const std::vector<M>& categories) {
  std::vector<std::string> ids;
  for (const auto& d : categories) {
    const Value* metrics = d.Find("businessmetric");
    if (!metrics || !metrics->IsList()) continue;
    for (const auto& bm : metrics->Items())
      if (bm.IsMap()) ids.push_back(CountText(bm.AsM(), "id"));
  }
  return ids;
}

std::pair<toolkit::Error, Value> NumberOfMetric(const dalven::ConnectionPtr& conn, const std::string& table,
                                                const StatusCountPlan& plan,
                                                const std::vector<std::string>& keyMetricIds,
                                                const std::optional<toolkit::Time>& period) {
  if (!conn) return {toolkit::Error("No connection"), {}};
  std::vector<M> groups;
  if (period) {
    auto [rows, err] = StatusGroups(conn, table, plan, *period);
    if (err) return {err, {}};
    groups = std::move(rows);
  }
  StatusBuckets buckets;
  // Reached with no period given as well as with no rows found. When groups exist but none belongs
  // to a wanted metric, EmptyKeys is not used and the list comes back empty.
  if (groups.empty()) {
    for (const auto& key : plan.EmptyKeys) buckets.Mark(key);
    return {toolkit::Error(), buckets.Rows(plan.WithMajorRegion)};
  }
  for (const auto& metric : keyMetricIds) {
    // Copied afresh for each metric, as the places still without a count are tracked per metric.
    std::vector<std::string> remaining = plan.Geography;
    for (const auto& row : groups) {
      const M id = GroupKey(row);
      if (CountText(id, "bmid") != metric) continue;
      const std::string place = CountText(id, "country");
      const std::string suffix = plan.WithMajorRegion ? "|" + CountText(id, "major") : std::string();
      buckets.Add(place + suffix, CountText(id, "rag"), CountInt(row, "ragCount"));
      if (!plan.ZerosBesideCounted) continue;
      // A place counted before for this metric is no longer on the list, which then stays as it is.
      auto at = std::find(remaining.begin(), remaining.end(), place);
      if (at != remaining.end()) remaining.erase(at);
      for (const auto& rest : remaining) {
        // With major regions off, `own` is the end iterator and the suffix is empty, so the key is
        // the bare place. With them on, Geography A and B and a group "A|X" mark B as "B|Y" if B's
        // own region is Y, else as "B|X".
        auto own = plan.WithMajorRegion ? plan.OwnMajorRegion.find(rest) : plan.OwnMajorRegion.end();
        buckets.Mark(rest + (own == plan.OwnMajorRegion.end() ? suffix : "|" + own->second));
      }
    }
  }
  return {toolkit::Error(), buckets.Rows(plan.WithMajorRegion)};
}

}  // namespace appshared
