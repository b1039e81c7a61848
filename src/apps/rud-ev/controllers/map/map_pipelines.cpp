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

// The stored go-live milestones whose latest go-live lies in one of the years (UTC; any year when none
// is listed): the pipelines' first stage, so that the store evaluates its expressions only on the rows
// the year match keeps. For a date the range is the same as its "$year" in the list; a latest go-live of
// another kind is left out, where its projected year would have matched no year.
M GoLivesOfTheYears(const std::vector<int64_t>& years) {
  List ranges;
  for (int64_t y : years) {
    const int year = static_cast<int>(y);
    ranges.emplace_back(M{{"LatestGoLiveDate", Value(M{{"$gte", Value(toolkit::Time::Date(year, 1, 1))},
                                                         {"$lt", Value(toolkit::Time::Date(year + 1, 1, 1))}})}});
  }
  M match{{"MilestoneType", Value(std::string("Go-Live"))}};
  if (ranges.size() == 1) {
    match.Set("LatestGoLiveDate", ranges.front().AsM().Get("LatestGoLiveDate"));
  } else if (!ranges.empty()) {
    match.Set("$or", Value(std::move(ranges)));
  }
  return match;
}

// A "$regex" condition matching every text that contains the given one, letter case ignored: the text
// reaches the store only as an escaped literal of the pattern.
Value ContainsText(const std::string& text) {
  return Value(M{{"$regex", Value(dalven::QuoteMeta(text))}, {"$options", Value(std::string("i"))}});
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

  M first = GoLivesOfTheYears(p.YearPeriod);
  first.Set("Country", ContainsText(p.Country));
  M match{{"Country", ContainsText(p.Country)}, {"MilestoneType", Value(std::string("Go-Live"))}};
  if (!p.YearPeriod.empty()) match.Set("Year", Value(M{{"$in", Value(MapYears(p.YearPeriod))}}));

  M id;
  for (const char* key : {"program_id", "program_name", "project_name", "task_name", "original_live_date",
                          "latest_live_date", "slippage_status", "TaskStatus", "historical_data"})
    id.Set(key, MapPath(std::string("$") + key));
  for (auto& [key, expr] : appshared::MilestoneStatusClass(appshared::kProjectedStatusFields)) id.Set(key, std::move(expr));

  const M sort{{"_id.program_name", Value(int64_t{1})}, {"_id.project_name", Value(int64_t{1})}, {"_id.task_name", Value(int64_t{1})}};
  return List{Value(M{{"$match", Value(std::move(first))}}), Value(M{{"$project", Value(std::move(project))}}),
              Value(M{{"$match", Value(std::move(match))}}), Value(M{{"$group", Value(M{{"_id", Value(std::move(id))}})}}),
              Value(M{{"$sort", Value(sort)}})};
}

List SummaryPipeline(const MapParamNew& p) {
  // The counted milestones straight into the group: a projection that carries the stored names
  // unchanged and the match on its year add nothing to what the first stage keeps, so the classes read
  // the stored names.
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

  return List{Value(M{{"$match", Value(GoLivesOfTheYears(p.YearPeriod))}}), Value(M{{"$group", Value(std::move(group))}}),
              Value(M{{"$project", Value(std::move(shape))}})};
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
