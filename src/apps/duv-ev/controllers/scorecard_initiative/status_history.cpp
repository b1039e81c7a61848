// The status history of a key metric at one geography: its three newest reported statuses, and the
// twelve months of a scorecard year by quarter with the year-to-date achievement against budget.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/scorecard_initiative/achievement.h"
#include "apps/duv-ev/controllers/scorecard_initiative/scorecard_initiative_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/scorecard.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/time.h"

namespace duvev::controllers {

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

constexpr const char* kStatusNotAvailableText = "___NOT_AVAILABLE___";

// The match of the metric's rows: "majorregion" only at a region level (region and country the same).
List StatusHistoryMatch(const duvev::BusinessMetric& bs, const std::string& region, const std::string& country) {
  return List{Value(M{{"bmid", bs.Id}}), region == country ? Value(M{{"majorregion", region}}) : Value(M()),
              Value(M{{"country", country}})};
}

// The group key of a result row; a row of another shape is a fault of the data.
M StatusHistoryKey(const M& row) {
  const Value* id = row.Find("_id");
  if (!id || !id->IsMap()) throw std::runtime_error("a grouped metric row has no group record");
  M key = id->AsM();
  const Value* period = key.Find("period");
  if (!period || !period->IsTime()) throw std::runtime_error("a grouped metric row has no period date");
  return key;
}

bool StatusHistoryFlag(const M& key, const char* name) {
  const Value* v = key.Find(name);
  if (!v || v->IsAbsent() || v->IsNil()) return false;
  if (v->Kind() != toolkit::Kind::Bool) throw std::runtime_error(std::string("the metric row's ") + name + " is no boolean");
  return v->Bool();
}

std::pair<toolkit::Error, std::vector<M>> StatusHistoryRows(const BaseController& base, const std::string& key,
                                                            const List& pipe) {
  auto [conn, cerr] = base.PrepareConnection();
  if (cerr) return {cerr, {}};
  ConnectionCloser closer{conn};
  auto [rows, err] = FetchAll(conn->NewQuery()->From(base.AppTableName(key, "BusinessMetricsData"))->Command("pipe", Value(pipe)));
  return {err, std::move(rows)};
}

}  // namespace

std::pair<toolkit::Error, std::optional<std::vector<DataRag>>> ScorecardInitiativeController::findRAG(
    const duvev::BusinessMetric& bs, const std::string& region, const std::string& country, const std::string& Key) const {
  return AvoidPanic([&]() -> std::pair<toolkit::Error, std::optional<std::vector<DataRag>>> {
    M match{{"bmid", bs.Id}};
    if (region == country) match.Set("majorregion", region);
    match.Set("country", country);
    const List pipe{
        Value(M{{"$match", Value(match)}}),
        Value(M{{"$group", Value(M{{"_id", Value(M{{"period", "$period"}, {"rag", "$rag"}, {"bmid", "$bmid"},
                                                  {"businessmetric", "$businessmetric"}})}})}})};
    auto [err, rows] = StatusHistoryRows(*Base, Key, pipe);
    if (err) return {err, std::nullopt};
    std::vector<DataRag> all;
    all.reserve(rows.size());
    for (const auto& row : rows) {
      const M key = StatusHistoryKey(row);
      DataRag r;
      r.BmId = key.GetString("bmid");
      r.BusinessMetric = key.GetString("businessmetric");
      r.Period = key.Find("period")->AsTime();
      r.Rag = key.GetString("rag");
      all.push_back(std::move(r));
    }
    std::sort(all.begin(), all.end(), [](const DataRag& a, const DataRag& b) { return b.Period.Before(a.Period); });
    std::vector<DataRag> newest;
    for (auto& r : all) {
      if (r.Rag.empty()) continue;
      newest.push_back(std::move(r));
      if (newest.size() == 3) break;
    }
    return {toolkit::Error(), std::move(newest)};
  });
}

std::pair<toolkit::Error, std::optional<std::vector<Quarter>>> ScorecardInitiativeController::findQuarters(
    const duvev::BusinessMetric& bs, const std::string& region, const std::string& country, const std::string& Key,
    int64_t SCYear) const {
  return AvoidPanic([&]() -> std::pair<toolkit::Error, std::optional<std::vector<Quarter>>> {
    M groupKey;
    for (const char* f : {"period", "rag", "bmid", "businessmetric", "actualytd", "naactual", "budget", "nabudget",
                          "actualytdstr"})
      groupKey.Set(f, Value(std::string("$") + f));
    const List pipe{Value(M{{"$match", Value(M{{"$and", Value(StatusHistoryMatch(bs, region, country))}})}}),
                    Value(M{{"$group", Value(M{{"_id", Value(groupKey)}})}}),
                    Value(M{{"$sort", Value(M{{"_id.period", 1}})}})};
    auto [err, rows] = StatusHistoryRows(*Base, Key, pipe);
    if (err) return {err, std::nullopt};

    toolkit::Time months[12];
    bool open[12];
    std::vector<DataRag> quarterRows[4];
    for (int m = 0; m < 12; ++m) {
      months[m] = toolkit::Time::Date(static_cast<int>(SCYear), m + 1, 1);
      open[m] = true;
    }
    for (const auto& row : rows) {
      const M key = StatusHistoryKey(row);
      const toolkit::Time period = key.Find("period")->AsTime();
      for (int m = 0; m < 12; ++m) {
        if (!open[m] || period.UnixNano() != months[m].UnixNano()) continue;
        DataRag r;
        r.BmId = key.GetString("bmid");
        r.BusinessMetric = key.GetString("businessmetric");
        r.Period = period;
        r.Rag = key.GetString("rag");
        r.MetricType = bs.MetricType;
        r.ActualYTDStr = key.GetString("actualytdstr");
        r.NAActualYTDStr = r.ActualYTDStr == kStatusNotAvailableText;
        const bool naActual = StatusHistoryFlag(key, "naactual");
        const bool naBudget = StatusHistoryFlag(key, "nabudget");
        const scorecard::ToTarget t = AchievementOf(
            {key.GetFloat64("actualytd"), key.GetFloat64("budget"), bs.ValueType, naActual || naBudget, true});
        r.ToTargetYTD = t.Percent;
        r.NAToTargetYTD = t.Flagged;
        quarterRows[m / 3].push_back(std::move(r));
        open[m] = false;
        break;
      }
    }
    std::vector<Quarter> quarters;
    for (int q = 0; q < 4; ++q) {
      bool placeholders = false;
      for (int m = q * 3; m < q * 3 + 3; ++m) {
        if (!open[m]) continue;
        DataRag r;
        r.BmId = bs.Id;
        r.BusinessMetric = bs.DataPoint;
        r.Period = months[m];
        r.NAToTargetYTD = true;
        quarterRows[q].push_back(std::move(r));
        placeholders = true;
      }
      if (placeholders)
        std::sort(quarterRows[q].begin(), quarterRows[q].end(),
                  [](const DataRag& a, const DataRag& b) { return a.Period.Before(b.Period); });
      quarters.push_back(Quarter{std::to_string(q + 1), std::move(quarterRows[q])});
    }
    return {toolkit::Error(), std::move(quarters)};
  });
}

}  // namespace duvev::controllers
