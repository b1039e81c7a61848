// The counting steps of the scorecard summary: initiatives per life-cycle stage and type, and the key
// metrics' red, amber and green values per country and per major region. Each opens a connection of
// its own and closes it before it returns.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/base/avoid_panic.h"
#include "apps/duv-ev/controllers/dashboard/dashboard_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/convert.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"

namespace duvev::controllers {

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

std::string CountText(const M& m, const char* key) {
  const Value* v = m.Find(key);
  return v ? toolkit::ToString(*v) : std::string();
}

int64_t CountInt(const M& m, const char* key) {
  const Value* v = m.Find(key);
  return v ? toolkit::ToInt(*v, "RoundAuto") : 0;
}

M CountGroupKey(const M& row) {
  const Value* id = row.Find("_id");
  return id && id->IsMap() ? id->AsM() : M();
}

// The ids of the key metrics of the drivers, in order, once per listing.
std::vector<std::string> KeyMetricIds(const std::vector<M>& drivers) {
  std::vector<std::string> ids;
  for (const auto& d : drivers) {
    const Value* metrics = d.Find("businessmetric");
    if (!metrics || !metrics->IsList()) continue;
    for (const auto& bm : metrics->Items())
      if (bm.IsMap()) ids.push_back(CountText(bm.AsM(), "id"));
  }
  return ids;
}

// Status counts under keys in order of first appearance; a key marked present without counts has zeros.
struct StatusBuckets {
  struct Counts {
    int64_t red = 0, amber = 0, green = 0;
  };
  std::vector<std::string> order;
  std::unordered_map<std::string, Counts> byKey;

  Counts& At(const std::string& key) {
    auto [it, added] = byKey.try_emplace(key);
    if (added) order.push_back(key);
    return it->second;
  }
  void Mark(const std::string& key) { At(key); }
  void Add(const std::string& key, const std::string& status, int64_t count) {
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
// metric (and major region with `withMajor`).
std::pair<std::vector<M>, toolkit::Error> StatusGroups(const dalven::ConnectionPtr& conn, const std::string& table,
                                                       const std::vector<std::string>& geography,
                                                       const toolkit::Time& period, bool withMajor) {
  List places;
  for (const auto& g : geography) places.push_back(Value(g));
  M match{{"country", Value(M{{"$in", Value(places)}})}, {"rag", Value(M{{"$ne", ""}})}, {"period", Value(period)}};
  M key{{"rag", "$rag"}, {"country", "$country"}, {"bmid", "$bmid"}};
  if (withMajor) key.Set("major", "$majorregion");
  List stages{Value(M{{"$match", Value(match)}}),
              Value(M{{"$group", Value(M{{"_id", Value(key)}, {"ragCount", Value(M{{"$sum", 1}})}})}})};
  return FetchAll(conn->NewQuery()->From(table)->Command("pipe", Value(stages)));
}

}  // namespace

DashboardController::LifeCycleCounts DashboardController::getClientLifeCycle(
    const std::string& Key, const dalven::Filters& whereInitiative) const {
  return AvoidPanic([&]() -> LifeCycleCounts {
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return {cerr, {}, {}};
    ConnectionCloser closer{conn};
    const std::string appID = Base->Open(Key).first;
    toolkit::ObjectId oid;
    if (!toolkit::ObjectId::FromHex(appID, &oid)) throw std::runtime_error("the application id '" + appID + "' is no object id");
    auto [apps, aerr] = FetchAll(conn->NewQuery()->From("ss_application")->Where({dalven::Eq("_id", Value(oid))}));
    if (aerr) return {aerr, {}, {}};
    if (apps.empty()) throw std::runtime_error("no application " + appID);

    std::vector<std::string> declared;
    const Value* config = apps.front().Find("configfilters");
    if (config && config->IsList())
      for (const auto& entry : config->Items()) {
        if (!entry.IsMap() || CountText(entry.AsM(), "_id") != "CF17") continue;
        const Value* items = entry.AsM().Find("list");
        if (!items || !items->IsList()) continue;
        for (const auto& item : items->Items())
          declared.push_back(item.IsMap() ? CountText(item.AsM(), "value") : std::string());
      }

    auto [stages, serr] = FetchAll(conn->NewQuery()->From(Base->AppTableName(Key, "MasterLifeCycle")));
    if (serr) return {serr, {}, {}};

    List pipe{Value(M{{"$group", Value(M{{"_id", Value(M{{"type", "$type"}, {"LifeCycleId", "$LifeCycleId"}})},
                                          {"totalType", Value(M{{"$sum", 1}})}})}}),
              Value(M{{"$sort", Value(M{{"_id.LifeCycleId", 1}})}})};
    auto [groups, gerr] = FetchAll(conn->NewQuery()
                                       ->Command("pipe", Value(pipe))
                                       ->From(Base->AppTableName(Key, "Initiative"))
                                       ->Where({dalven::And(whereInitiative)}));
    if (gerr) return {gerr, {}, {}};

    std::vector<std::string> existing;
    List lifeCycles;
    std::vector<std::pair<std::string, int64_t>> totals;
    for (const auto& stage : stages) {
      const std::string code = CountText(stage, "Id");
      List perType;
      for (const auto& row : groups) {
        const M id = CountGroupKey(row);
        if (CountText(id, "LifeCycleId") != code) continue;
        const std::string name = CountText(id, "type");
        const int64_t count = CountInt(row, "totalType");
        perType.push_back(Value(M{{"Name", name}, {"Total", Value(count)}}));
        if (std::find(existing.begin(), existing.end(), name) == existing.end()) existing.push_back(name);
        auto at = std::find_if(totals.begin(), totals.end(), [&](const auto& t) { return t.first == name; });
        if (at != totals.end()) at->second += count;
        else totals.emplace_back(name, count);
      }
      lifeCycles.push_back(Value(M{{"InitiativeType", Value(perType)}, {"LifeCycle", CountText(stage, "Name")},
                                   {"LifeCycleId", code}}));
    }
    for (const auto& name : declared)
      if (std::find(existing.begin(), existing.end(), name) == existing.end()) totals.emplace_back(name, 0);
    List types;
    for (const auto& [name, total] : totals) types.push_back(Value(M{{"Name", name}, {"Total", Value(total)}}));
    return {toolkit::Error(), Value(lifeCycles), Value(types)};
  });
}

std::pair<toolkit::Error, Value> DashboardController::getNumberOfMetric(const std::vector<M>& BDL1,
                                                                        const toolkit::Time& lastActualPeriod,
                                                                        const std::string& Key) const {
  return AvoidPanic([&]() -> std::pair<toolkit::Error, Value> {
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return {cerr, {}};
    ConnectionCloser closer{conn};
    auto [regionRows, rerr] = FetchAll(conn->NewQuery()->From(Base->AppTableName(Key, "Region")));
    if (rerr) return {rerr, {}};
    std::vector<std::string> regions, countryFeatRegion;
    for (const auto& r : regionRows) {
      regions.push_back(CountText(r, "Country"));
      countryFeatRegion.push_back(CountText(r, "Country") + "|" + CountText(r, "Major_Region"));
    }
    auto [groups, gerr] =
        StatusGroups(conn, Base->AppTableName(Key, "BusinessMetricsData"), regions, lastActualPeriod, true);
    if (gerr) return {gerr, {}};
    StatusBuckets buckets;
    if (groups.empty()) {
      for (const auto& pair : countryFeatRegion) buckets.Mark(pair);
    } else {
      for (const auto& metric : KeyMetricIds(BDL1))
        for (const auto& row : groups) {
          const M id = CountGroupKey(row);
          if (CountText(id, "bmid") != metric) continue;
          buckets.Add(CountText(id, "country") + "|" + CountText(id, "major"), CountText(id, "rag"),
                      CountInt(row, "ragCount"));
        }
    }
    return {toolkit::Error(), buckets.Rows(true)};
  });
}

std::pair<toolkit::Error, Value> DashboardController::getNumberOfMetricByRegion(const std::vector<M>& BDL1,
                                                                                const toolkit::Time& lastActualPeriod,
                                                                                const std::string& Key) const {
  return AvoidPanic([&]() -> std::pair<toolkit::Error, Value> {
    auto [majorRegions, lerr] = Base->GetRegionList(Key);
    if (lerr) return {lerr, {}};
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return {cerr, {}};
    ConnectionCloser closer{conn};
    auto [groups, gerr] =
        StatusGroups(conn, Base->AppTableName(Key, "BusinessMetricsData"), majorRegions, lastActualPeriod, false);
    if (gerr) return {gerr, {}};
    StatusBuckets buckets;
    if (groups.empty()) {
      for (const auto& region : majorRegions) buckets.Mark(region);
    } else {
      for (const auto& metric : KeyMetricIds(BDL1)) {
        std::vector<std::string> remaining = majorRegions;
        for (const auto& row : groups) {
          const M id = CountGroupKey(row);
          if (CountText(id, "bmid") != metric) continue;
          const std::string region = CountText(id, "country");
          buckets.Add(region, CountText(id, "rag"), CountInt(row, "ragCount"));
          auto at = std::find(remaining.begin(), remaining.end(), region);
          if (at != remaining.end()) remaining.erase(at);
          for (const auto& rest : remaining) buckets.Mark(rest);
        }
      }
    }
    return {toolkit::Error(), buckets.Rows(false)};
  });
}

}  // namespace duvev::controllers
