// The rollout map's pipelines on "MasterTask": the go-live rows per wave, the go-live summary per
// country, the go-live rows by quarter and class and the Gantt list, and the routes that run them.
#include <string>
#include <utility>

#include "apps/rud-ev/controllers/base/pipeline_route.h"
#include "apps/shared/store_reads.h"
#include "dalven/query.h"
#include "apps/rud-ev/controllers/map/map_controller.h"
#include "apps/shared/initiative_progress.h"
#include "apps/shared/milestone_status.h"
#include "dalven/filter.h"
#include "toolkit/m.h"
#include "toolkit/map_data.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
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

List MapTexts(const std::vector<std::string>& texts) {
  List out;
  out.reserve(texts.size());
  for (const std::string& t : texts) out.emplace_back(t);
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

// The quarter of `Status` ("Q1" to "Q4", exactly), 0 for any other text.
int MapQuarterOf(const std::string& status) {
  if (status.size() == 2 && status[0] == 'Q' && status[1] >= '1' && status[1] <= '4') return status[1] - '0';
  return 0;
}

// The quarter of every listed year as a query condition on the stored "LatestGoLiveDate": the keys of
// one "$and" of its two bounds, or "$or" of one such "$and" per year in the list's order.
M QuarterMatch(const std::vector<int64_t>& years, int quarter) {
  List windows;
  for (int64_t y : years) {
    const int year = static_cast<int>(y);
    const int month = 1 + 3 * (quarter - 1);
    windows.emplace_back(M{{"$and", Value(List{
        Value(M{{"LatestGoLiveDate", Value(M{{"$gte", Value(toolkit::Time::Date(year, month, 1))}})}}),
        Value(M{{"LatestGoLiveDate", Value(M{{"$lt", Value(toolkit::Time::Date(year, month + 3, 1))}})}})})}});
  }
  if (windows.size() == 1) return windows.front().AsM();
  return M{{"$or", Value(std::move(windows))}};
}

// The grouped rows' condition of the class `Status` names ("LIVE", "NS", "DELAY", "AoS", "NoChange",
// exactly); the empty condition for any other text.
M WavesClassMatch(const std::string& status) {
  static const std::pair<const char*, const char*> kClasses[] = {
      {"LIVE", "Live"}, {"NS", "NS"}, {"DELAY", "Delay"}, {"AoS", "AoS"}, {"NoChange", "NoChange"}};
  for (const auto& [picked, name] : kClasses)
    if (status == picked) {
      M match;
      match.Set(std::string("_id.Status") + name, Value(std::string(name)));
      return match;
    }
  return M{};
}

// The stored fields a class requires, as query conditions: a superset of the class's rows (a missing
// field is unequal to every text in both forms), which the class's flag then narrows exactly.
M StoredClassMatch(const std::string& name) {
  const Value started(std::string("Started"));
  if (name == "Live") return M{{"TaskStatus", Value(std::string("C"))}};
  if (name == "NS") return M{{"TaskStatus", Value(std::string("Not Started"))}};
  if (name == "Delay") return M{{"TaskStatus", started}, {"SlippageStatus", Value(std::string("Delay"))}};
  if (name == "AoS") return M{{"TaskStatus", started}, {"SlippageStatus", Value(std::string("Ahead of Schedule"))}};
  return M{{"TaskStatus", started}};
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

List WavesTotalPipeline(const MapParamNew& p) {
  // The stored go-live milestones of the years (of the quarter in each year when one is chosen) first,
  // grouped straight from the stored fields: the projections that carry the stored fields under the
  // group's names, the match on the projected year and quarter and the sort before the group add nothing
  // to the answer (a date's range is its UTC "$year", the quarter window lies inside its year, and the
  // group keeps no order), and each would evaluate its expressions on every kept row.
  const int quarter = MapQuarterOf(p.Status);
  M first = quarter ? M{{"MilestoneType", Value(std::string("Go-Live"))}} : GoLivesOfTheYears(p.YearPeriod);
  if (quarter) {
    const M window = QuarterMatch(p.YearPeriod, quarter);
    for (const auto& entry : window.Entries()) first.Set(entry.key, entry.value);
  }

  M id;
  CopyFields(id, {{"program_id", "ProgramId"}, {"program_name", "ProgramName"}, {"project_name", "ProjectName"},
                  {"task_name", "TaskName"}, {"original_live_date", "GoLiveDate"}, {"latest_live_date", "LatestGoLiveDate"},
                  {"slippage_status", "SlippageStatus"}, {"TaskStatus", "TaskStatus"}, {"country", "Country"}});
  for (auto& [key, expr] : appshared::MilestoneStatusClass(appshared::kStoredStatusFields)) id.Set(key, std::move(expr));

  const M sort{{"_id.program_name", Value(int64_t{1})}, {"_id.project_name", Value(int64_t{1})}, {"_id.task_name", Value(int64_t{1})}};
  return List{Value(M{{"$match", Value(std::move(first))}}),
              Value(M{{"$group", Value(M{{"_id", Value(std::move(id))}})}}),
              Value(M{{"$match", Value(WavesClassMatch(p.Status))}}),
              Value(M{{"$sort", Value(sort)}})};
}

List GanttPipeline(const MapParam2& p, GanttPart part) {
  // whereClause, with the years' ranges of the stored latest go-live beside it (the projected year's
  // match keeps the same rows: a date's range is its UTC "$year").
  M where = GoLivesOfTheYears(p.Year);
  where.Set("Country", ContainsText(p.Country));
  if (!p.ProgramList.empty()) where.Set("ProgramName", Value(M{{"$in", Value(MapTexts(p.ProgramList))}}));
  if (!p.ProjectList.empty()) where.Set("ProjectName", Value(M{{"$in", Value(MapTexts(p.ProjectList))}}));

  if (part == GanttPart::Info) {
    // The totals straight from the stored rows the match keeps: the projection would only rename the
    // program type and add the year the match already kept.
    M group{{"_id", MapPath("$FalseField")}, {"total", Value(M{{"$sum", Value(int64_t{1})}})}};
    for (auto& [key, expr] : appshared::MilestoneStatusClass(appshared::kStoredStatusFields, appshared::StatusForm::Count))
      group.Set("total" + key.substr(6), Value(M{{"$sum", std::move(expr)}}));
    return List{Value(M{{"$match", Value(std::move(where))}}), Value(M{{"$group", Value(std::move(group))}})};
  }

  M where2;
  if (!p.Year.empty()) where2.Set("Year", Value(M{{"$in", Value(MapYears(p.Year))}}));
  if (part == GanttPart::Data) {
    for (const std::string& name : appshared::MilestoneStatusNames())
      if (p.Status == name) {
        where2.Set("Status" + name, Value(name));
        // The stored fields of the class beside it in the first match, so that only its rows are
        // projected; the flag's match after the projection decides as before.
        const M stored = StoredClassMatch(name);
        for (const auto& entry : stored.Entries()) where.Set(entry.key, entry.value);
      }
  }

  M project;
  CopyFields(project, {{"program_id", "ProgramId"}, {"program_name", "ProgramName"}, {"program_type", "ProgramType"},
                       {"project_name", "ProjectName"}, {"task_name", "TaskName"}, {"live_date", "GoLiveDate"},
                       {"latest_baseline_date", "LatestTaskBaselineDate"}});
  project.Set("Year", Value(M{{"$year", MapPath("$LatestGoLiveDate")}}));
  CopyFields(project, {{"LatestGoLiveDate", "LatestGoLiveDate"}, {"SlippageStatus", "SlippageStatus"}, {"TaskStatus", "TaskStatus"}});
  for (auto& [key, expr] : appshared::MilestoneStatusClass(appshared::kStoredStatusFields)) project.Set(key, std::move(expr));

  return List{Value(M{{"$match", Value(std::move(where))}}), Value(M{{"$project", Value(std::move(project))}}),
              Value(M{{"$match", Value(std::move(where2))}})};
}

std::pair<std::vector<M>, toolkit::Error> ReadGanttRows(const dalven::ConnectionPtr& conn, const MapParam2& p) {
  auto viaPipeline = [&]() {
    return appshared::FetchAll(conn->NewQuery()->From("MasterTask")->Command("pipe", Value(GanttPipeline(p, GanttPart::Total))));
  };
  // The pipeline's first match as filters: the go-lives of the years' ranges (the projected year's match
  // keeps the same rows), the country's text letter case aside, the programmes and the projects.
  dalven::Filters where{dalven::Eq("MilestoneType", Value(std::string("Go-Live")))};
  const auto yearRange = [](int64_t y) {
    const int year = static_cast<int>(y);
    return dalven::And(dalven::Gte("LatestGoLiveDate", Value(toolkit::Time::Date(year, 1, 1))),
                       dalven::Lt("LatestGoLiveDate", Value(toolkit::Time::Date(year + 1, 1, 1))));
  };
  if (p.Year.size() == 1) {
    where.push_back(yearRange(p.Year.front()));
  } else if (!p.Year.empty()) {
    dalven::Filters years;
    for (int64_t y : p.Year) years.push_back(yearRange(y));
    where.push_back(dalven::OrList(std::move(years)));
  }
  where.push_back(dalven::Contains("Country", p.Country));
  if (!p.ProgramList.empty()) where.push_back(dalven::InList("ProgramName", MapTexts(p.ProgramList)));
  if (!p.ProjectList.empty()) where.push_back(dalven::InList("ProjectName", MapTexts(p.ProjectList)));
  // The projection's fields: each key named after the stored field it copies, in the projection's order.
  static const std::pair<const char*, const char*> kRenamed[] = {
      {"program_id", "ProgramId"},     {"program_name", "ProgramName"}, {"program_type", "ProgramType"},
      {"project_name", "ProjectName"}, {"task_name", "TaskName"},       {"live_date", "GoLiveDate"},
      {"latest_baseline_date", "LatestTaskBaselineDate"}};
  static const char* const kKept[] = {"LatestGoLiveDate", "SlippageStatus", "TaskStatus"};
  std::vector<std::string> fields;
  for (const auto& [key, stored] : kRenamed) fields.emplace_back(stored);
  for (const char* key : kKept) fields.emplace_back(key);
  auto [stored, err] = appshared::FetchAll(conn->NewQuery()->From("MasterTask")->Where(where)->Select(fields));
  if (err) return {{}, err};

  const std::vector<std::string>& names = appshared::MilestoneStatusNames();
  std::vector<M> out;
  out.reserve(stored.size());
  for (M& doc : stored) {
    toolkit::MapData* read = doc.Data();
    if (!read) continue;
    // "$year" of anything but a date is no year of a date: the pipeline answers those rows.
    Value* latest = read->Find("LatestGoLiveDate");
    if (!latest || !latest->IsTime()) return viaPipeline();
    auto row = std::make_shared<toolkit::MapData>();
    row->entries.reserve(std::size(kRenamed) + std::size(kKept) + names.size() + 2);
    // The document's values move into the row: the read documents are this function's own.
    const auto copy = [&](const char* key, const char* from) {
      if (Value* v = read->Find(from)) row->Append(key, std::move(*v));
    };
    copy("_id", "_id");
    for (const auto& [key, from] : kRenamed) copy(key, from);
    const int year = latest->AsTime().UTC().Year();
    row->Append("Year", Value(year));
    // The class as the flags' conditions give it, before the texts move.
    const Value* task = read->Find("TaskStatus");
    const Value* slip = read->Find("SlippageStatus");
    const auto is = [](const Value* v, const char* text) { return v && v->IsString() && v->Str() == text; };
    int cls = -1;
    if (is(task, "C")) cls = 0;
    else if (is(task, "Not Started")) cls = 1;
    else if (is(task, "Started")) cls = is(slip, "Delay") ? 2 : is(slip, "Ahead of Schedule") ? 3 : 4;
    for (const char* key : kKept) copy(key, key);
    for (size_t i = 0; i < names.size(); ++i)
      row->Append("Status" + names[i], Value(int(i) == cls ? names[i] : std::string()));
    out.emplace_back(std::move(row));
  }
  return {std::move(out), toolkit::Error()};
}

M GanttAnswer(const MapParam2& p, std::vector<M> rows) {
  const std::vector<std::string>& names = appshared::MilestoneStatusNames();
  int status = -1;  // a text that names no class keeps every task
  for (size_t i = 0; i < names.size(); ++i)
    if (p.Status == names[i]) status = int(i);
  std::vector<int64_t> byClass(names.size(), 0);
  List total, data;
  total.reserve(rows.size());
  for (M& row : rows) {
    // At most one flag holds its class's name.
    const int cls = appshared::MilestoneClassOfFlags(row);
    if (cls >= 0) ++byClass[size_t(cls)];
    Value v(std::move(row));
    if (status < 0 || cls == status) data.push_back(v);
    total.push_back(std::move(v));
  }
  // The totals group gives no row without a task.
  List info;
  if (!total.empty()) info.emplace_back(appshared::MilestoneTotalsRow(int64_t(total.size()), byClass));
  return M{{"Info", Value(std::move(info))}, {"data", Value(std::move(data))}, {"dataTotal", Value(std::move(total))}};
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

Value MapController::GetDataMapWavesTotal(wefta::WebContext& k) {
  return PipelineRoute<MapParamNew>(
      *Base, k, "MasterTask",
      [](MapParamNew& p) {
        map::CompleteYears(p);
        return map::WavesTotalPipeline(p);
      },
      [](List rows) { return Value(List{Value(M{{"trainings", Value(std::move(rows))}})}); });
}

Value MapController::GetDataGanttFlat(wefta::WebContext& k) {
  const BaseController& base = *Base;
  return base.AvoidPanic([&]() -> Value {
    auto guard = base.LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    MapParam2 p;
    if (auto err = k.GetPayload(&p)) return Value(base.ErrorResultInfo(err.Text()));
    auto [conn, cerr] = base.PrepareConnection();
    if (cerr || !conn) return Value(base.ErrorResultInfo(cerr ? cerr.Text() : "No connection"));
    appshared::ConnectionCloser closer(conn);
    // One read of every task: the totals and the class's tasks follow from its rows.
    auto [rows, err] = map::ReadGanttRows(conn, p);
    if (err) return Value(base.ErrorResultInfo(err.Text()));
    return Value(base.SetResultInfo(false, "", Value(map::GanttAnswer(p, std::move(rows)))));
  });
}

}  // namespace rudev::controllers
