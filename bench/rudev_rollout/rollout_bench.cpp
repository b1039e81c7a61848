// rud-ev's rollout map summary on an embedded store: the go-live summary per country (the match on the
// go-live milestones of the year, the group with the class and quarter sums and the final projection)
// over 50,000 "MasterTask" rows of five years, every second one a go-live milestone, fetched into maps
// through the data layer as the route fetches it. It is set beside its baseline measured in the same run
// and interleaved with it: the plain read of the go-live rows of the year straight on the client API.
// Beside the ratio it prints the floor's parts: that plain read (the store must scan the collection and
// read every go-live row of the year once), and the route's own match inside the store's pipeline with
// a bare count in place of its group; the rest of the route's time is the group's evaluation of the
// class and quarter conditions on every counted row.
// The go-live rows by quarter and class (the match, the group of the distinct rows with their class
// flags, the class match, the sort) and the Gantt list (its one read of every task, the totals row and
// the tasks of one class worked out from it: a find of the fields its rows copy, the rows made in
// memory) are set beside the same baseline; beside each ratio the floor: the plain read, and the route's
// own first match with a bare count. The Gantt list as one pipeline (its rows projected by the store) and
// its three pipelines of before (one per part) are timed beside it.
// Size: RUDEV_ROLLOUT_TASKS.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "apps/rud-ev/controllers/map/map_controller.h"
#include "apps/shared/store_reads.h"
#include "common/ratio.h"
#include "common/store_seed.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace {

using rudev::controllers::MapParamNew;
using toolkit::M;
using toolkit::Value;

constexpr int kRolloutYear = 2150;
const char* const kRolloutTaskStatus[] = {"C", "Not Started", "Started", "Started", "On Hold"};
const char* const kRolloutSlippage[] = {"Delay", "Ahead of Schedule", "On Track", ""};

pxqbench::EmbeddedStore gRollout;
int64_t gRolloutTasks = 0;

void SeedRollout() {
  gRollout.Open("rudevrollout", "rudevrolloutbench");
  gRolloutTasks = pxqbench::EnvInt("RUDEV_ROLLOUT_TASKS", 50000);
  std::vector<M> docs;
  for (int64_t i = 0; i < gRolloutTasks; ++i) {
    const int year = kRolloutYear - 2 + int(i % 5);
    docs.push_back(M{{"_id", Value("T" + std::to_string(i))},
                     {"ProgramId", Value("PG" + std::to_string(i % 400))},
                     {"ProgramName", Value("Programme " + std::to_string(i % 400))},
                     {"ProgramType", Value(std::string(i % 3 ? "ITO" : "Non-ITO"))},
                     {"ProjectId", Value("PJ" + std::to_string(i % 2000))},
                     {"ProjectName", Value("Project " + std::to_string(i % 2000))},
                     {"TaskName", Value("Task " + std::to_string(i))},
                     {"Country", Value("Country " + std::to_string((i / 10) % 20))},
                     {"Region", Value("Region " + std::to_string(i % 4))},
                     {"GoLiveDate", Value(toolkit::Time::Date(year, 1 + int(i % 12), 1 + int(i % 28)))},
                     {"LatestGoLiveDate", Value(toolkit::Time::Date(year, 1 + int((i / 7) % 12), 1 + int(i % 28), 10))},
                     {"LatestTaskBaselineDate", Value(toolkit::Time::Date(year, 1, 1))},
                     {"MilestoneType", Value(std::string(i % 2 ? "Design" : "Go-Live"))},
                     {"TaskStatus", Value(std::string(kRolloutTaskStatus[i % 5]))},
                     {"SlippageStatus", Value(std::string(kRolloutSlippage[i % 4]))},
                     {"Active", Value(true)}});
    if (docs.size() >= 5000) {
      pxqbench::InsertAll(gRollout.Table("MasterTask"), docs);
      docs.clear();
    }
  }
  if (!docs.empty()) pxqbench::InsertAll(gRollout.Table("MasterTask"), docs);
}

MapParamNew RolloutParam() {
  MapParamNew p;
  p.YearPeriod = {kRolloutYear};
  return p;
}

double SecondsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

struct RolloutParts {
  double scan = 0;
  int64_t runs = 0, rows = 0, matched = 0, scanned = 0;
} gRolloutParts;

void RunSummary(benchmark::State& state) {
  for (auto _ : state) {
    auto [rows, err] = appshared::FetchAll(gRollout.conn->NewQuery()->From("MasterTask")->Command(
        "pipe", Value(rudev::controllers::map::SummaryPipeline(RolloutParam()))));
    if (err || rows.empty()) state.SkipWithError("the pipeline failed");
    gRolloutParts.rows = int64_t(rows.size());
    benchmark::DoNotOptimize(rows);
  }
}

// The plain read of the go-live rows of the year on the client API; the route's match with a bare count
// is timed beside it, outside the measured time.
void RunGoLiveRead(benchmark::State& state) {
  const mongo::Document filter = pxqbench::Encoded(Value(M{
      {"MilestoneType", Value(std::string("Go-Live"))},
      {"LatestGoLiveDate", Value(M{{"$gte", Value(toolkit::Time::Date(kRolloutYear, 1, 1))},
                                   {"$lt", Value(toolkit::Time::Date(kRolloutYear + 1, 1, 1))}})}}));
  const toolkit::List counted = {rudev::controllers::map::SummaryPipeline(RolloutParam())[0],
                                 Value(M{{"$group", Value(M{{"_id", Value()}, {"n", Value(M{{"$sum", Value(int64_t{1})}})}})}})};
  for (auto _ : state) {
    auto [cur, err] = gRollout.Table("MasterTask").Find(filter);
    if (err) state.SkipWithError(err.Text().c_str());
    const auto all = cur.All().first;
    gRolloutParts.matched = int64_t(all.size());
    benchmark::DoNotOptimize(all.size());

    state.PauseTiming();
    const auto t = std::chrono::steady_clock::now();
    auto [n, serr] = appshared::FetchAll(gRollout.conn->NewQuery()->From("MasterTask")->Command("pipe", Value(counted)));
    if (serr || n.empty()) state.SkipWithError("the count failed");
    gRolloutParts.scanned = n.empty() ? 0 : n[0].GetInt("n");
    benchmark::DoNotOptimize(n.size());
    gRolloutParts.scan += SecondsSince(t);
    ++gRolloutParts.runs;
    state.ResumeTiming();
  }
}

struct RowsParts {
  int64_t rows = 0;
} gQuarterParts, gGanttParts;

void RunQuarterRows(benchmark::State& state) {
  MapParamNew p = RolloutParam();
  p.Status = "Q2";
  for (auto _ : state) {
    auto [rows, err] = appshared::FetchAll(gRollout.conn->NewQuery()->From("MasterTask")->Command(
        "pipe", Value(rudev::controllers::map::WavesTotalPipeline(p))));
    if (err || rows.empty()) state.SkipWithError("the pipeline failed");
    gQuarterParts.rows = int64_t(rows.size());
    benchmark::DoNotOptimize(rows);
  }
}

rudev::controllers::MapParam2 GanttParam() {
  rudev::controllers::MapParam2 p;
  p.Year = {kRolloutYear};
  p.Status = "Delay";
  return p;
}

// The route's road: the one read of every task, the totals and the class's tasks worked out from it.
void RunGantt(benchmark::State& state) {
  using rudev::controllers::map::GanttPart;
  const auto p = GanttParam();
  for (auto _ : state) {
    auto [got, err] = rudev::controllers::map::ReadGanttRows(gRollout.conn, p);
    if (err || got.empty()) state.SkipWithError("the read failed");
    const M answer = rudev::controllers::map::GanttAnswer(p, std::move(got));
    gGanttParts.rows = int64_t(answer.Get("Info").Items().size() + answer.Get("data").Items().size() +
                               answer.Get("dataTotal").Items().size());
    benchmark::DoNotOptimize(answer);
  }
}

// The one pipeline the list was read with before the find: its rows projected by the store.
void RunGanttPiped(benchmark::State& state) {
  using rudev::controllers::map::GanttPart;
  const auto p = GanttParam();
  for (auto _ : state) {
    auto [got, err] = appshared::FetchAll(gRollout.conn->NewQuery()->From("MasterTask")->Command(
        "pipe", Value(rudev::controllers::map::GanttPipeline(p, GanttPart::Total))));
    if (err || got.empty()) state.SkipWithError("the pipeline failed");
    benchmark::DoNotOptimize(rudev::controllers::map::GanttAnswer(p, std::move(got)));
  }
}

// The three pipelines the list was read with before, one per part, each fetched whole (the same answer).
void RunGanttThreeReads(benchmark::State& state) {
  using rudev::controllers::map::GanttPart;
  const auto p = GanttParam();
  for (auto _ : state) {
    for (GanttPart part : {GanttPart::Info, GanttPart::Total, GanttPart::Data}) {
      auto [got, err] = appshared::FetchAll(gRollout.conn->NewQuery()->From("MasterTask")->Command(
          "pipe", Value(rudev::controllers::map::GanttPipeline(p, part))));
      if (err || got.empty()) state.SkipWithError("a pipeline failed");
      benchmark::DoNotOptimize(got);
    }
  }
}

// The store's own first match of a pipeline with a bare count, in milliseconds (the best of three).
double MatchOnlyMs(const toolkit::List& stages) {
  const toolkit::List counted = {stages[0], Value(M{{"$group", Value(M{{"_id", Value()}, {"n", Value(M{{"$sum", Value(int64_t{1})}})}})}})};
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    const auto t = std::chrono::steady_clock::now();
    auto [n, err] = appshared::FetchAll(gRollout.conn->NewQuery()->From("MasterTask")->Command("pipe", Value(counted)));
    benchmark::DoNotOptimize(n.size());
    best = std::min(best, SecondsSince(t) * 1e3);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  SeedRollout();
  std::printf("MasterTask rows: %lld\n", (long long)gRolloutTasks);
  for (int round = 0; round < 3; ++round) {
    benchmark::RegisterBenchmark("BM_Route_summary", RunSummary)->Unit(benchmark::kMillisecond)->Iterations(round == 0 ? 1 : 3);
    benchmark::RegisterBenchmark("BM_Baseline_summary", RunGoLiveRead)->Unit(benchmark::kMillisecond)->Iterations(round == 0 ? 1 : 3);
    benchmark::RegisterBenchmark("BM_Route_quarters", RunQuarterRows)->Unit(benchmark::kMillisecond)->Iterations(round == 0 ? 1 : 3);
    benchmark::RegisterBenchmark("BM_Route_gantt", RunGantt)->Unit(benchmark::kMillisecond)->Iterations(round == 0 ? 1 : 3);
    benchmark::RegisterBenchmark("BM_Piped_gantt", RunGanttPiped)->Unit(benchmark::kMillisecond)->Iterations(round == 0 ? 1 : 3);
    benchmark::RegisterBenchmark("BM_Before_gantt", RunGanttThreeReads)->Unit(benchmark::kMillisecond)->Iterations(round == 0 ? 1 : 3);
  }
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  auto ratio = times.Ratio("BM_Route_summary", "BM_Baseline_summary");
  auto rs = times.Seconds("BM_Route_summary"), bs = times.Seconds("BM_Baseline_summary");
  if (ratio && rs && bs) {
    const double scan = gRolloutParts.scan / (gRolloutParts.runs > 0 ? double(gRolloutParts.runs) : 1);
    std::printf("map summary: route %.1f ms (%lld country rows), baseline (plain read of the %lld go-live rows of the "
                "year on the client API) %.1f ms, ratio %.2f (target at most 3.00); floor: the plain read %.1f ms; the "
                "route's match in the store's pipeline with a bare count (%lld rows) %.1f ms (%.2fx the baseline); the "
                "route beyond its match, i.e. the group's class and quarter conditions and the answer's decoding: "
                "%.1f ms\n",
                *rs * 1e3, (long long)gRolloutParts.rows, (long long)gRolloutParts.matched, *bs * 1e3, *ratio,
                *bs * 1e3, (long long)gRolloutParts.scanned, scan * 1e3, scan / *bs, (*rs - scan) * 1e3);
  }
  if (bs) {
    MapParamNew q = RolloutParam();
    q.Status = "Q2";
    const double quarterMatch = MatchOnlyMs(rudev::controllers::map::WavesTotalPipeline(q));
    if (auto qs = times.Seconds("BM_Route_quarters"); qs) {
      std::printf("map quarter rows (Q2): route %.1f ms (%lld rows), ratio %.2f to the baseline (target at most 3.00); "
                  "floor: the plain read %.1f ms; the route's first match (the quarter's stored go-lives) with a bare "
                  "count %.1f ms; the rest, i.e. the group of the distinct rows with their five class flags, the "
                  "class match, the sort and the answer's decoding: %.1f ms\n",
                  *qs * 1e3, (long long)gQuarterParts.rows, *qs / *bs, *bs * 1e3, quarterMatch, (*qs * 1e3 - quarterMatch));
    }
    using rudev::controllers::map::GanttPart;
    const double ganttMatch = MatchOnlyMs(rudev::controllers::map::GanttPipeline(GanttParam(), GanttPart::Total));
    if (auto gs = times.Seconds("BM_Route_gantt"); gs) {
      std::printf("gantt list (one year, Status Delay): route %.1f ms (%lld rows in its answer), ratio %.2f to the "
                  "baseline (target at most 3.00); floor: the one read scans the collection for the year's go-lives "
                  "with the country's pattern, the first match with a bare count %.1f ms (%.2fx the baseline) before "
                  "a row is answered; the rest, i.e. the find's copy of the answered rows' fields, their decoding "
                  "into maps and the rows made with their class flags: %.1f ms\n",
                  *gs * 1e3, (long long)gGanttParts.rows, *gs / *bs, ganttMatch, ganttMatch / (*bs * 1e3),
                  (*gs * 1e3 - ganttMatch));
      if (auto piped = times.Seconds("BM_Piped_gantt"); piped)
        std::printf("gantt list as one pipeline, its rows projected by the store (the road before the find): %.1f ms, "
                    "ratio %.2f\n",
                    *piped * 1e3, *piped / *bs);
      if (auto before = times.Seconds("BM_Before_gantt"); before)
        std::printf("gantt list before, its three pipelines read one after the other: %.1f ms, ratio %.2f (the one "
                    "read: %.2fx faster)\n",
                    *before * 1e3, *before / *bs, *before / *gs);
    }
  }
  gRollout.Close();
  benchmark::Shutdown();
  return 0;
}
