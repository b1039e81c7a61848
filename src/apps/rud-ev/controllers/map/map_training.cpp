// The rollout map's training views: the line stack and the bubbles of a country's trainings by job
// family and wave, the active waves of "TrainingSummary", and the treemap with its legend.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/base/pipeline_route.h"
#include "apps/rud-ev/controllers/map/map_controller.h"
#include "apps/rud-ev/helper/helper.h"
#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// The group stages as the handlers write them; decoded with Deserialize.
constexpr const char* kLineStackGroup =
    R"({"_id": {"jobfamily": "$job_family", "wave": "$wave_number"},
        "totalTS": {"$sum": "$training_session"}, "totalTCH": {"$sum": "$time_commitment_hours"}})";
// The output names X, Y, size and mediums are the keys BubbleShape reads, so a rename must be made
// in both places. The $push adds one entry per training, so a medium used twice in a wave is
// listed twice.
constexpr const char* kBubbleGroup =
    R"({"_id": {"jobfamily": "$job_family", "wave": "$wave_number"},
        "X": {"$sum": "$training_session"}, "Y": {"$sum": "$time_commitment_hours"}, "size": {"$sum": "$headcount"},
        "mediums": {"$push": {"medium": "$training_medium", "date": "$live_date"}}})";

// "live_date" stored as a number: a double, a 32-bit or a 64-bit integer.
Value NumericLiveDate() {
  List any;
  for (int64_t type : {1, 16, 18}) any.emplace_back(M{{"live_date", Value(M{{"$type", Value(type)}})}});
  return Value(std::move(any));
}

// The two keys of the map must both hold. The country is compared exactly, letter case included,
// unlike in ActiveWavesPipeline.
M TrainingMatch(const std::string& country) {
  return M{{"$or", NumericLiveDate()}, {"country", Value(country)}};
}

// A text that fails to decode throws here, so a half-read group never goes into a pipeline.
M DecodedGroup(const char* text) {
  M group;
  if (auto err = rudev::helper::Deserialize(text, &group)) throw std::runtime_error(err.Text());
  return group;
}

// A text read as GetInt reads it (a "." rounds the decimal number; anything else 0).
int64_t TextAsInt(const std::string& text) { return M{{"v", Value(text)}}.GetInt("v"); }

// One fetched group: the job family and the wave as text.
struct TrainingGroup {
  std::string family;
  std::string wave;
};
TrainingGroup GroupKeys(const M& row) {
  const Value id = row.Get("_id");
  // A row whose "_id" is not a map is read through an empty map, so it still gets a group.
  const M keys = id.IsMap() ? id.AsM() : M();
  return {keys.GetString("jobfamily"), keys.GetString("wave")};
}

// The fetched rows per job family, each family's rows in fetched order.
std::unordered_map<std::string, std::vector<M>> ByJobFamily(const List& rows) {
  // The map gives the families in no fixed order; a caller that needs one has to sort, as
  // LineStackShape does.
  std::unordered_map<std::string, std::vector<M>> out;
  for (const Value& row : rows)
    if (row.IsMap()) out[GroupKeys(row.AsM()).family].push_back(row.AsM());
  return out;
}

Value LineStackShape(List rows) {
  std::vector<VizBar> series;
  for (auto& [family, group] : ByJobFamily(rows)) {
    // The label is the text before the first "|": "Sales|Retail" becomes "Sales". Without a "|",
    // find returns npos and substr keeps the whole name. Rows were grouped by the full name, so
    // two families with the same label stay two bars.
    VizBar bar{family.substr(0, family.find('|')), {}};
    for (const M& row : group)
      bar.Waves.push_back({row.GetInt("totalTS"), row.GetFloat64("totalTCH"), TextAsInt(GroupKeys(row).wave)});
    // Waves are ordered as numbers: "10", "BAU" and "2" become 10, 0 and 2 and end up as 0, 2, 10.
    std::sort(bar.Waves.begin(), bar.Waves.end(), [](const VizBarWave& a, const VizBarWave& b) { return a.Wave < b.Wave; });
    series.push_back(std::move(bar));
  }
  std::sort(series.begin(), series.end(), [](const VizBar& a, const VizBar& b) { return a.Category < b.Category; });
  return Value(M{{"result", Value(series)}});
}

// Unlike the line stack, a bubble keeps the wave as text and the full family name, and the list is
// not sorted. Each fetched group gives one bubble.
Value BubbleShape(List rows) {
  List bubbles;
  for (auto& [family, group] : ByJobFamily(rows))
    for (const M& row : group)
      bubbles.emplace_back(M{{"category", Value(GroupKeys(row).wave)},
                             {"x", Value(row.GetInt("X"))},
                             {"y", Value(row.GetFloat64("Y"))},
                             {"size", Value(TextAsInt(row.GetString("size")))},
                             {"name", Value(family)},
                             {"mediums", row.Get("mediums")}});
  return Value(std::move(bubbles));
}

Value TrainingStage(const char* name, Value body) { return Value(M{{name, std::move(body)}}); }

}  // namespace

namespace map {

List LineStackPipeline(const std::string& country) {
  // The match has to come first, because the group's output no longer carries "live_date" or
  // "country".
  return List{TrainingStage("$match", Value(TrainingMatch(country))), TrainingStage("$group", Value(DecodedGroup(kLineStackGroup)))};
}

List BubblePipeline(const VizBubbleParam& p) {
  M match = TrainingMatch(p.Country);
  // With no family chosen the condition is left out, which means all families; an $in over an
  // empty list would match nothing.
  if (!p.JobFamily.empty())
    match.Set("job_family", Value(M{{"$in", Value(List(p.JobFamily.begin(), p.JobFamily.end()))}}));
  return List{TrainingStage("$match", Value(std::move(match))), TrainingStage("$group", Value(DecodedGroup(kBubbleGroup)))};
}

List ActiveWavesPipeline(const MapParam& p) {
  const Value empty{std::string()};
  // The country goes into a regular expression for the sake of the "i" option. QuoteMeta makes
  // characters such as "." or "(" in a name stand for themselves.
  M match{{"country", Value(M{{"$regex", Value(dalven::QuoteMeta(p.Country))}, {"$options", Value(std::string("i"))}})},
          {"$or", NumericLiveDate()},
          {"wave_number", Value(M{{"$ne", Value(std::string("BAU"))}})},
          {"wave_end", Value(M{{"$ne", empty}})},
          {"wave_start", Value(M{{"$ne", empty}})}};
  // A wave spans from its smallest start to its largest end: rows running 1 to 5 and 3 to 9 give 1
  // to 9.
  M group{{"_id", Value(std::string("$wave_number"))},
          {"start", Value(M{{"$min", Value(std::string("$wave_start"))}})},
          {"end", Value(M{{"$max", Value(std::string("$wave_end"))}})}};
  // The sort follows the group because $group promises no output order. It compares "_id" as
  // stored, so wave numbers held as text sort "10" before "2".
  return List{TrainingStage("$match", Value(std::move(match))), TrainingStage("$group", Value(std::move(group))),
              TrainingStage("$sort", Value(M{{"_id", Value(int64_t{1})}}))};
}

List TreemapPipeline(const MapParam& p) {
  const auto path = [](const char* f) { return Value(std::string(f)); };
  // Headcount takes the maximum while sessions and hours add up: three trainings of one wave with
  // headcounts 40, 40, 35 and sessions 2, 3, 1 give hc 40 and ts 6.
  M waves{{"_id", Value(M{{"job_family", path("$job_family")}, {"wave_number", path("$wave_number")}})},
          {"hc", Value(M{{"$max", path("$headcount")}})},
          {"ts", Value(M{{"$sum", path("$training_session")}})},
          {"tch", Value(M{{"$sum", path("$time_commitment_hours")}})}};
  // The second group folds the per-wave rows into one row per family. It can only read what the
  // first one put out, hence the "$_id." paths and the short names.
  M families{{"_id", path("$_id.job_family")},
             {"waves", Value(M{{"$push", Value(M{{"wave_number", path("$_id.wave_number")},
                                                 {"headcount", path("$hc")},
                                                 {"training_session", path("$ts")},
                                                 {"time_commitment_hours", path("$tch")}})}})}};
  return List{TrainingStage("$match", Value(TrainingMatch(p.Country))), TrainingStage("$group", Value(std::move(waves))),
              TrainingStage("$group", Value(std::move(families)))};
}

// There is no match stage, so the range covers the trainings of all countries and does not change
// with the country shown. The null "_id" merges the families into one row: ranges 5 to 40 and 10
// to 90 give 5 to 90.
List TreemapLegendPipeline() {
  const auto path = [](const char* f) { return Value(std::string(f)); };
  return List{TrainingStage("$group", Value(M{{"_id", path("$job_family")},
                                      {"min", Value(M{{"$min", path("$headcount")}})},
                                      {"max", Value(M{{"$max", path("$headcount")}})}})),
              TrainingStage("$group", Value(M{{"_id", Value()},
                                      {"min", Value(M{{"$min", path("$min")}})},
                                      {"max", Value(M{{"$max", path("$max")}})}}))};
}

}  // namespace map

Value MapController::VizLineStack(wefta::WebContext& k) {
  return PipelineRoute<MapParam>(
      *Base, k, "Training", [](MapParam& p) { return map::LineStackPipeline(p.Country); }, LineStackShape,
      PipelineReaders::RudevUsers);
}

Value MapController::VizBubble(wefta::WebContext& k) {
  return PipelineRoute<VizBubbleParam>(*Base, k, "Training", map::BubblePipeline, BubbleShape,
                                       PipelineReaders::RudevUsers);
}

Value MapController::GetActiveWaves(wefta::WebContext& k) {
  return PipelineRoute<MapParam>(*Base, k, "TrainingSummary", map::ActiveWavesPipeline, {}, PipelineReaders::RudevUsers);
}

// Written out instead of using PipelineRoute because the answer joins two pipelines, run one after
// the other on the same connection. A failure in either one answers with its error alone, without
// partial data.
Value MapController::GetTreemapData(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    // Set before the first return, so that refusals and errors go out under the same output type
    // as the data.
    k.Config.OutputType = wefta::OutputJson;
    auto guard = Base->LoadBaseAjaxServ(k);
    if (!guard) return guard.Answer;
    if (!Base->IsUser(k)) return Value(Base->ErrorResultInfo(kAccessDenied));
    MapParam p;
    if (auto err = k.GetPayload(&p)) return Value(Base->ErrorResultInfo(err.Text()));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr || !conn) return Value(Base->ErrorResultInfo(cerr ? cerr.Text() : "No connection"));
    appshared::ConnectionCloser closer(conn);
    const auto run = [&](const List& stages) {
      return appshared::FetchAll<M>(conn->NewQuery()->From("Training")->Command("pipe", Value(stages)));
    };
    auto [tree, terr] = run(map::TreemapPipeline(p));
    if (terr) return Value(Base->ErrorResultInfo(terr.Text()));
    auto [legend, lerr] = run(map::TreemapLegendPipeline());
    if (lerr) return Value(Base->ErrorResultInfo(lerr.Text()));
    List rows;
    for (auto& r : tree) rows.emplace_back(std::move(r));
    // The legend pipeline yields at most one row, so the front is the whole legend; with no
    // trainings stored it yields none and "LegendData" is null.
    return Value(Base->SetResultInfo(
        false, "", Value(M{{"TreeMapData", Value(std::move(rows))}, {"LegendData", legend.empty() ? Value() : Value(legend.front())}})));
  });
}

}  // namespace rudev::controllers
