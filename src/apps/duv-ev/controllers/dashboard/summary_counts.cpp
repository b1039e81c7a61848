// The counting steps of the scorecard summary: initiatives per life-cycle stage and type, and the key
// metrics' red, amber and green values per country and per major region. Each opens a connection of
// its own and closes it before it returns.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/base/avoid_panic.h"
#include "apps/duv-ev/controllers/dashboard/dashboard_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/shared/metric_status.h"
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

using appshared::CountInt;
using appshared::CountText;
using appshared::GroupKey;

}  // namespace

// Combines three reads: the type names declared in the application record, the life-cycle stages,
// and the initiatives grouped by type and stage. It returns the types per stage and the totals per
// type; a failed read returns its error with both values left empty.
DashboardController::LifeCycleCounts DashboardController::getClientLifeCycle(
    const std::string& Key, const dalven::Filters& whereInitiative) const {
  return AvoidPanic([&]() -> LifeCycleCounts {
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return {cerr, {}, {}};
    ConnectionCloser closer{conn};
    const std::string appID = Base->Open(Key).first;
    toolkit::ObjectId oid;
    // The record is looked up by an object id, so text that does not parse as one is refused
    // before the query runs.
    if (!toolkit::ObjectId::FromHex(appID, &oid)) throw std::runtime_error("the application id '" + appID + "' is no object id");
    auto [apps, aerr] = FetchAll(conn->NewQuery()->From("ss_application")->Where({dalven::Eq("_id", Value(oid))}));
    if (aerr) return {aerr, {}, {}};
    if (apps.empty()) throw std::runtime_error("no application " + appID);

    // Collects the values listed under the entry with id CF17; they serve only to add types
    // without initiatives at the end. A list item that is no map is kept as an empty name.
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

    // Each resulting row is one pair of type and LifeCycleId with its number of initiatives: three
    // initiatives of type A in one stage arrive as a single row with totalType 3.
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
    // Stages lead and rows are matched to them, so a stage without initiatives still appears with
    // an empty list, while a row whose LifeCycleId belongs to no stage enters neither the stage
    // list nor the totals.
    for (const auto& stage : stages) {
      const std::string code = CountText(stage, "Id");
      List perType;
      for (const auto& row : groups) {
        const M id = GroupKey(row);
        if (CountText(id, "LifeCycleId") != code) continue;
        const std::string name = CountText(id, "type");
        const int64_t count = CountInt(row, "totalType");
        perType.push_back(Value(M{{"Name", name}, {"Total", Value(count)}}));
        if (std::find(existing.begin(), existing.end(), name) == existing.end()) existing.push_back(name);
        // Totals run across the stages, in the order the types are first met. Rows A 3 and B 1 in
        // the first stage and A 2 in the second give A 5 and B 1.
        auto at = std::find_if(totals.begin(), totals.end(), [&](const auto& t) { return t.first == name; });
        if (at != totals.end()) at->second += count;
        else totals.emplace_back(name, count);
      }
      lifeCycles.push_back(Value(M{{"InitiativeType", Value(perType)}, {"LifeCycle", CountText(stage, "Name")},
                                   {"LifeCycleId", code}}));
    }
    // A declared type that no stage counted is added with zero, after the counted ones: with A and
    // B counted, a declared C becomes C 0 and a declared A changes nothing.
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
    appshared::StatusCountPlan plan;
    plan.WithMajorRegion = true;
    for (const auto& r : regionRows) {
      plan.Geography.push_back(CountText(r, "Country"));
      // Joins country and major region, so Country "Kenya" with Major_Region "Africa" gives
      // "Kenya|Africa". It is pushed in step with Geography: entries at the same index come from
      // the same region record.
      plan.EmptyKeys.push_back(CountText(r, "Country") + "|" + CountText(r, "Major_Region"));
    }
    return appshared::NumberOfMetric(conn, Base->AppTableName(Key, "BusinessMetricsData"), plan,
                                     appshared::KeyMetricIds(BDL1), lastActualPeriod);
  });
}

std::pair<toolkit::Error, Value> DashboardController::getNumberOfMetricByRegion(const std::vector<M>& BDL1,
                                                                                const toolkit::Time& lastActualPeriod,
                                                                                const std::string& Key) const {
  return AvoidPanic([&]() -> std::pair<toolkit::Error, Value> {
    // The region list is fetched before this method opens its own connection, so a failure here
    // leaves nothing to close.
    auto [majorRegions, lerr] = Base->GetRegionList(Key);
    if (lerr) return {lerr, {}};
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return {cerr, {}};
    ConnectionCloser closer{conn};
    appshared::StatusCountPlan plan;
    // The major regions serve as both lists; no joined key is needed as in the country count,
    // because the region itself is what the values are grouped by.
    plan.Geography = majorRegions;
    plan.EmptyKeys = majorRegions;
    plan.ZerosBesideCounted = true;
    return appshared::NumberOfMetric(conn, Base->AppTableName(Key, "BusinessMetricsData"), plan,
                                     appshared::KeyMetricIds(BDL1), lastActualPeriod);
  });
}

}  // namespace duvev::controllers
