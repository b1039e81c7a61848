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
#include "apps/shared/metric_status_history.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/time.h"

namespace duvev::controllers {

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// Compared with "actualytdstr" in findQuarters. On a match only the NAActualYTDStr flag is raised,
// and the text itself stays in ActualYTDStr.
constexpr const char* kStatusNotAvailableText = "___NOT_AVAILABLE___";

// A key that is missing, absent or nil reads as false. A value of another kind, such as the text
// "true", throws instead of passing for an unset flag, and the throw happens inside the function
// handed to AvoidPanic.
bool StatusHistoryFlag(const M& key, const char* name) {
  const Value* v = key.Find(name);
  if (!v || v->IsAbsent() || v->IsNil()) return false;
  if (v->Kind() != toolkit::Kind::Bool) throw std::runtime_error(std::string("the metric row's ") + name + " is no boolean");
  return v->Bool();
}

// Runs the pipeline on the BusinessMetricsData table belonging to the page key. The rows come back
// beside the fetch error, so callers must test the error before they use them.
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
    namespace sh = appshared::status_history;
    // Grouping on all four fields folds documents that agree in each of them into one row, while
    // two statuses for the same period stay two rows. A $group stage promises no order, so picking
    // the newest is left to NewestStatuses.
    const List pipe{
        Value(M{{"$match", Value(sh::GeographyMatch(bs.Id, region, country))}}),
        Value(M{{"$group", Value(M{{"_id", Value(M{{"period", "$period"}, {"rag", "$rag"}, {"bmid", "$bmid"},
                                                  {"businessmetric", "$businessmetric"}})}})}})};
    auto [err, rows] = StatusHistoryRows(*Base, Key, pipe);
    if (err) return {err, std::nullopt};
    std::vector<DataRag> newest = sh::NewestStatuses<DataRag>(rows, sh::BadRow::Throw, nullptr, sh::StatusOf<DataRag>);
    // Success gives an engaged optional even when the list is empty; nullopt accompanies an error.
    return {toolkit::Error(), std::move(newest)};
  });
}

std::pair<toolkit::Error, std::optional<std::vector<Quarter>>> ScorecardInitiativeController::findQuarters(
    const duvev::BusinessMetric& bs, const std::string& region, const std::string& country, const std::string& Key,
    int64_t SCYear) const {
  return AvoidPanic([&]() -> std::pair<toolkit::Error, std::optional<std::vector<Quarter>>> {
    namespace sh = appshared::status_history;
    // The first callback below reads these five names back from the group key, so this list and
    // that callback must change together.
    const List pipe = sh::QuarterPipeline(
        bs.Id, region, country, {"actualytd", "naactual", "budget", "nabudget", "actualytdstr"});
    auto [err, rows] = StatusHistoryRows(*Base, Key, pipe);
    if (err) return {err, std::nullopt};
    // The first callback builds an entry from a grouped row. The second receives only the start of
    // a month, so it takes the id and name from the metric itself.
    std::vector<Quarter> quarters = sh::QuarterMonths<Quarter>(
        rows, SCYear, sh::BadRow::Throw, nullptr,
        [&](const sh::GroupedRow& g) {
          const M& key = g.Key;
          DataRag r = sh::StatusOf<DataRag>(g);
          r.MetricType = bs.MetricType;
          r.ActualYTDStr = key.GetString("actualytdstr");
          r.NAActualYTDStr = r.ActualYTDStr == kStatusNotAvailableText;
          const bool naActual = StatusHistoryFlag(key, "naactual");
          const bool naBudget = StatusHistoryFlag(key, "nabudget");
          // One flag is enough: with naactual false and nabudget true, the achievement is still
          // computed as not available.
          const scorecard::ToTarget t = AchievementOf(
              {key.GetFloat64("actualytd"), key.GetFloat64("budget"), bs.ValueType, naActual || naBudget, true});
          r.ToTargetYTD = t.Percent;
          r.NAToTargetYTD = t.Flagged;
          return r;
        },
        [&](const toolkit::Time& monthStart) {
          DataRag r;
          r.BmId = bs.Id;
          r.BusinessMetric = bs.DataPoint;
          r.Period = monthStart;
          // Marks the entry as having no achievement, so that its unset percentage is not taken
          // for a real figure.
          r.NAToTargetYTD = true;
          return r;
        });
    return {toolkit::Error(), std::move(quarters)};
  });
}

}  // namespace duvev::controllers
