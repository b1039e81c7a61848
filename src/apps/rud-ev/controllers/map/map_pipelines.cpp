// The rollout map's pipelines on "MasterTask": the go-live rows per wave and the go-live summary per
// country, and the routes that run them.
#include <string>
#include <utility>

#include "apps/rud-ev/controllers/base/pipeline_route.h"
#include "apps/rud-ev/controllers/map/map_controller.h"
#include "apps/shared/initiative_progress.h"
#include "apps/shared/milestone_status.h"
#include "dalven/filter.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

appshared::initiative::ProgressClock gRudevMapClock;

Value MapPath(const std::string& path) { return Value(path); }

// {"$project": {key: "$Field", ...}} entries of stored fields under their own or another name.
void CopyFields(M& project, std::initializer_list<std::pair<const char*, const char*>> fields) {
  for (const auto& [key, stored] : fields) project.Set(key, MapPath(std::string("$") + stored));
}

List MapYears(const std::vector<int64_t>& years) {
  List out;
  out.reserve(years.size());
  for (int64_t y : years) out.emplace_back(y);
  return out;
}

// The half-open window [from, to) on "$LatestGoLiveDate".
Value GoLiveWindow(const toolkit::Time& from, const toolkit::Time& to) {
  const Value field = MapPath("$LatestGoLiveDate");
  return Value(M{{"$and", Value(List{Value(M{{"$gte", Value(List{field, Value(from)})}}),
                                     Value(M{{"$lt", Value(List{field, Value(to)})}})})}});
}

// The quarter (1 to 4) of every listed year: one window, or "$or" of one window per year in order.
Value QuarterCondition(const std::vector<int64_t>& years, int quarter) {
  List windows;
  for (int64_t y : years) {
    const int year = static_cast<int>(y);
    const int month = 1 + 3 * (quarter - 1);
    windows.push_back(GoLiveWindow(toolkit::Time::Date(year, month, 1), toolkit::Time::Date(year, month + 3, 1)));
  }
  if (windows.size() == 1) return windows.front();
  return Value(M{{"$or", Value(std::move(windows))}});
}

Value CountOf(Value condition) { return Value(M{{"$sum", Value(M{{"$cond", Value(List{std::move(condition), Value(int64_t{1}), Value(int64_t{0})})}})}}); }

}  // namespace

namespace map {

void SetMapClock(std::function<toolkit::Time()> clock) { gRudevMapClock.Set(std::move(clock)); }

void CompleteYears(MapParamNew& p) {
  if (p.YearPeriod.empty()) p.YearPeriod.push_back(gRudevMapClock.Now().Local().Year());
}

List WavesPipeline(const MapParamwYear& p) {
  const bool slippage = p.Page == "slippage";
  M project;
  CopyFields(project, {{"program_id", "ProgramId"}, {"program_name", "ProgramName"}, {"program_type", "ProgramType"},
                       {"project_name", "ProjectName"}, {"task_name", "TaskName"}, {"original_live_date", "GoLiveDate"},
                       {"latest_live_date", "LatestGoLiveDate"}, {"slippage_status", "SlippageStatus"},
                       {"TaskStatus", "TaskStatus"}});
  project.Set("Year", Value(M{{"$year", MapPath("$LatestGoLiveDate")}}));
  CopyFields(project, {{"Country", "Country"}, {"MilestoneType", "MilestoneType"}});
  if (slippage) project.Set("historical_data", MapPath("$HistoricalData"));

  // The country text reaches the store only as an escaped literal of the pattern.
  M match{{"Country", Value(M{{"$regex", Value(dalven::QuoteMeta(p.Country))}, {"$options", Value(std::string("i"))}})},
          {"MilestoneType", Value(std::string("Go-Live"))}};
  if (!p.YearPeriod.empty()) match.Set("Year", Value(M{{"$in", Value(MapYears(p.YearPeriod))}}));

  M id;
  for (const char* key : {"program_id", "program_name", "project_name", "task_name", "original_live_date",
                          "latest_live_date", "slippage_status", "TaskStatus", "historical_data"})
    id.Set(key, MapPath(std::string("$") + key));
  for (auto& [key, expr] : appshared::MilestoneStatusClass(appshared::kProjectedStatusFields)) id.Set(key, std::move(expr));

  const M sort{{"_id.program_name", Value(int64_t{1})}, {"_id.project_name", Value(int64_t{1})}, {"_id.task_name", Value(int64_t{1})}};
  return List{Value(M{{"$project", Value(std::move(project))}}), Value(M{{"$match", Value(std::move(match))}}),
              Value(M{{"$group", Value(M{{"_id", Value(std::move(id))}})}}), Value(M{{"$sort", Value(sort)}})};
}

List SummaryPipeline(const MapParamNew& p) {
  M project;
  CopyFields(project, {{"ProgramId", "ProgramId"}, {"ProgramName", "ProgramName"}, {"ProgramType", "ProgramType"},
                       {"ProjectId", "ProjectId"}, {"ProjectName", "ProjectName"}, {"TaskName", "TaskName"},
                       {"Country", "Country"}, {"GoLiveDate", "GoLiveDate"}, {"LatestGoLiveDate", "LatestGoLiveDate"},
                       {"LatestTaskBaselineDate", "LatestTaskBaselineDate"}, {"SlippageStatus", "SlippageStatus"},
                       {"TaskStatus", "TaskStatus"}, {"Region", "Region"}, {"Active", "Active"},
                       {"MilestoneType", "MilestoneType"}});
  project.Set("Year", Value(M{{"$year", MapPath("$LatestGoLiveDate")}}));
  project.Set("Month", Value(M{{"$month", MapPath("$LatestGoLiveDate")}}));

  const M match{{"MilestoneType", Value(std::string("Go-Live"))}, {"Year", Value(M{{"$in", Value(MapYears(p.YearPeriod))}})}};

  // The projection keeps the stored names, so the classes read them.
  const auto& fields = appshared::kStoredStatusFields;
  const auto cls = [&](const char* name) { return appshared::MilestoneStatusCondition(name, fields, appshared::StatusForm::Count); };
  M group{{"_id", MapPath("$Country")},
          {"region", Value(M{{"$addToSet", MapPath("$Region")}})},
          {"total", Value(M{{"$sum", Value(int64_t{1})}})}};
  group.Set("totalLive", Value(M{{"$sum", cls("Live")}}));
  group.Set("totalNS", Value(M{{"$sum", cls("NS")}}));
  group.Set("totalDelay", Value(M{{"$sum", cls("Delay")}}));
  group.Set("totalDelayWithStatusDelay", Value(M{{"$sum", cls("Delay")}}));
  group.Set("totalAoS", Value(M{{"$sum", cls("AoS")}}));
  group.Set("totalNoChange", Value(M{{"$sum", cls("NoChange")}}));
  for (int q = 1; q <= 4; ++q) group.Set("Q" + std::to_string(q) + "TotalLive", CountOf(QuarterCondition(p.YearPeriod, q)));

  M shape{{"country", MapPath("$_id")}, {"region", MapPath("$region")}, {"value", MapPath("$total")}};
  for (const char* name : {"Live", "NS", "Delay", "DelayWithStatusDelay", "AoS", "NoChange"})
    shape.Set(std::string("value") + name, MapPath(std::string("$total") + name));
  for (int q = 1; q <= 4; ++q) shape.Set("valueQ" + std::to_string(q) + "TotalLive", MapPath("$Q" + std::to_string(q) + "TotalLive"));

  return List{Value(M{{"$project", Value(std::move(project))}}), Value(M{{"$match", Value(match)}}),
              Value(M{{"$group", Value(std::move(group))}}), Value(M{{"$project", Value(std::move(shape))}})};
}

}  // namespace map

Value MapController::GetDataMapWaves(wefta::WebContext& k) {
  return PipelineRoute<MapParamwYear>(*Base, k, "MasterTask", map::WavesPipeline, [](List rows) {
    return Value(List{Value(M{{"trainings", Value(std::move(rows))}})});
  });
}

Value MapController::GetDataMapSummary(wefta::WebContext& k) {
  return PipelineRoute<MapParamNew>(*Base, k, "MasterTask", [](MapParamNew& p) {
    map::CompleteYears(p);
    return map::SummaryPipeline(p);
  });
}

}  // namespace rudev::controllers
