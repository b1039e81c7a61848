// rud-ev's global capability rollout data on an embedded store: GetData's reads as the route makes them
// through the data layer (the initiative pipeline of the programme ids, the counted rows: the go-lives'
// key fields read with a find, taken in place from the documents the store hands over and grouped with
// their five classes, each with its milestones' count, and sorted in memory, the class totals worked out from those counts, the initiative list of two fields)
// over 50,000 "MasterTask" rows of five years, every second one a go-live milestone, and 5,000
// initiatives. The baseline, measured in the same run and interleaved with it, is the plain reads the
// route cannot avoid, straight on the client API: the go-live rows (the route's first match as a find)
// and the 5,000 initiatives. Beside the ratio it prints the floor's parts: those plain reads, and the
// same rows fetched whole into maps through the data layer; the counted rows' find alone; and the route
// as it was before, its counted rows grouped, classed and sorted by the store's pipeline.
// Sizes: RUDEV_ROLLOUT_TASKS, RUDEV_ROLLOUT_INITIATIVES.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "apps/rud-ev/controllers/globalcapabilityrolout/global_capability_rolout_controller.h"
#include "apps/shared/store_reads.h"
#include "common/ratio.h"
#include "common/store_seed.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace {

using rudev::controllers::ParameterSearch;
namespace globalrollout = rudev::controllers::globalrollout;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

const char* const kTaskStatus[] = {"C", "Not Started", "Started", "Started", "On Hold"};
const char* const kSlippage[] = {"Delay", "Ahead of Schedule", "On Track", ""};

pxqbench::EmbeddedStore gStore;
int64_t gTasks = 0, gInitiatives = 0;

void Seed() {
  gStore.Open("rudevrollout", "rudevrolloutbench");
  gTasks = pxqbench::EnvInt("RUDEV_ROLLOUT_TASKS", 50000);
  gInitiatives = pxqbench::EnvInt("RUDEV_ROLLOUT_INITIATIVES", 5000);
  std::vector<M> docs;
  const auto flush = [&](const char* table, bool force) {
    if (docs.empty() || (!force && docs.size() < 5000)) return;
    pxqbench::InsertAll(gStore.Table(table), docs);
    docs.clear();
  };
  for (int64_t i = 0; i < gTasks; ++i) {
    const int year = 2016 + int(i % 5);
    docs.push_back(M{{"_id", Value("T" + std::to_string(i))},
                     {"ProgramId", Value("PG" + std::to_string(i % 400))},
                     {"ProgramName", Value("Programme " + std::to_string(i % 400))},
                     {"ProjectId", Value("PJ" + std::to_string(i % 2000))},
                     {"ProjectName", Value("Project " + std::to_string(i % 2000))},
                     {"TaskName", Value("Task " + std::to_string(i))},
                     {"GoLiveDate", Value(toolkit::Time::Date(year, 1 + int(i % 12), 1 + int(i % 28)))},
                     {"LatestGoLiveDate", Value(toolkit::Time::Date(year, 1 + int((i / 7) % 12), 1 + int(i % 28), 10))},
                     {"LatestTaskBaselineDate", Value(toolkit::Time::Date(year, 1, 1))},
                     {"Country", Value("Country " + std::to_string(i % 20))},
                     {"MilestoneType", Value(std::string(i % 2 ? "Design" : "Go-Live"))},
                     {"TaskStatus", Value(std::string(kTaskStatus[i % 5]))},
                     {"ProgramType", Value(std::string(i % 3 ? "ITO" : "Non-ITO"))},
                     {"SlippageStatus", Value(std::string(kSlippage[i % 4]))},
                     {"Active", Value(true)}});
    flush("MasterTask", false);
  }
  flush("MasterTask", true);
  for (int64_t i = 0; i < gInitiatives; ++i) {
    docs.push_back(M{{"_id", Value("I" + std::to_string(i))},
                     {"ClarityId", Value(i % 10 ? "PG" + std::to_string(i % 400) : std::string())},
                     {"ProgramName", Value("Programme " + std::to_string(i % 400))},
                     {"ProgramManagerBankID", Value(List{Value("pm" + std::to_string(i % 50))})},
                     {"AccountableExecutiveBankID", Value(List{Value("ae" + std::to_string(i % 30))})},
                     {"Description", Value(std::string(200, 'd'))},
                     {"MilestonesProject", Value(List{Value(M{{"ProjectName", Value("Project " + std::to_string(i % 2000))},
                                                              {"ProjectId", Value("PJ" + std::to_string(i % 2000))}})})}});
    flush("Initiative", false);
  }
  flush("Initiative", true);
}

double Since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

struct Parts {
  double step[3] = {0, 0, 0};  // the route's three reads, summed over its runs
  int64_t routeRuns = 0;
  double before = 0;  // the counted rows and their totals with the store's pipeline, summed over its runs
  int64_t beforeRuns = 0;
  double decoded = 0;
  double storePipeline = 0;  // the counted rows' find on the client API, its answer left undecoded
  int64_t runs = 0, rows = 0, goLives = 0, initiatives = 0;
};
Parts gParts;

std::vector<M> Pipe(const char* table, const List& stages) {
  auto [rows, err] = appshared::FetchAll(gStore.conn->NewQuery()->From(table)->Command("pipe", Value(stages)));
  if (err) std::fprintf(stderr, "%s: %s\n", table, err.Text().c_str());
  return rows;
}

// GetData's road after its gate and payload: the three reads on one connection, in the route's order.
// `piped`: the counted rows as the route read them before, with the store's pipeline.
void RunRouteOf(benchmark::State& state, bool piped) {
  const ParameterSearch p;
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    const auto lap = [&](int i) {
      if (!piped) gParts.step[i] += Since(t);
      else if (i == 1) gParts.before += Since(t);
      t = std::chrono::steady_clock::now();
    };
    std::vector<std::string> clarity;
    for (const M& r : Pipe("Initiative", globalrollout::ClarityPipeline(false, "")))
      if (std::string cid = r.GetString("CID"); !cid.empty()) clarity.push_back(std::move(cid));
    lap(0);
    std::vector<M> rows;
    if (piped) {
      rows = Pipe("MasterTask", globalrollout::CountedRowsPipeline(p, false, clarity));
    } else {
      auto [read, rerr] = globalrollout::ReadCountedRows(gStore.conn, p, false, clarity);
      if (rerr) state.SkipWithError(rerr.Text().c_str());
      rows = std::move(read);
    }
    const List info = globalrollout::TotalsOfCountedRows(p, &rows);
    lap(1);
    auto [list, lerr] =
        appshared::FetchAll(gStore.conn->NewQuery()->From("Initiative")->Select({"ProgramName", "MilestonesProject"}));
    lap(2);
    ++(piped ? gParts.beforeRuns : gParts.routeRuns);
    if (lerr || info.empty() || rows.empty()) state.SkipWithError("the route's reads failed");
    gParts.rows = int64_t(rows.size());
    benchmark::DoNotOptimize(list.size());
  }
}
void RunRoute(benchmark::State& state) { RunRouteOf(state, false); }
void RunRouteBefore(benchmark::State& state) { RunRouteOf(state, true); }

// The plain reads the route must make, on the client API: the go-live rows and every initiative. The same
// rows decoded into maps through the data layer are timed beside them, outside the measured time.
void RunBaseline(benchmark::State& state) {
  const M goLive{{"MilestoneType", Value(std::string("Go-Live"))}};
  const mongo::Document filter = pxqbench::Encoded(Value(goLive));
  const mongo::Document all = pxqbench::Encoded(Value(M()));
  for (auto _ : state) {
    auto [cur, err] = gStore.Table("MasterTask").Find(filter);
    if (err) state.SkipWithError(err.Text().c_str());
    const auto tasks = cur.All().first;
    auto [icur, ierr] = gStore.Table("Initiative").Find(all);
    if (ierr) state.SkipWithError(ierr.Text().c_str());
    const auto initiatives = icur.All().first;
    gParts.goLives = int64_t(tasks.size());
    gParts.initiatives = int64_t(initiatives.size());
    benchmark::DoNotOptimize(tasks.size() + initiatives.size());

    state.PauseTiming();
    const auto t = std::chrono::steady_clock::now();
    auto a = Pipe("MasterTask", List{Value(M{{"$match", Value(goLive)}})});
    auto [b, berr] = appshared::FetchAll(gStore.conn->NewQuery()->From("Initiative"));
    benchmark::DoNotOptimize(a.size() + b.size());
    gParts.decoded += Since(t);
    // The store's own work on the counted rows: the find of their fields, its documents as the store
    // answers them.
    mongo::FindOptions fields;
    fields.projection = pxqbench::FromJson(R"({"ProgramId": 1, "ProgramName": 1, "ProjectId": 1, "ProjectName": 1, )"
                                           R"("TaskName": 1, "GoLiveDate": 1, "LatestGoLiveDate": 1, "TaskStatus": 1, )"
                                           R"("Country": 1, "SlippageStatus": 1})");
    const auto s = std::chrono::steady_clock::now();
    auto [pcur, perr] = gStore.Table("MasterTask").Find(filter, fields);
    if (perr) state.SkipWithError(perr.Text().c_str());
    benchmark::DoNotOptimize(pcur.All().first.size());
    gParts.storePipeline += Since(s);
    ++gParts.runs;
    state.ResumeTiming();
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Seed();
  std::printf("MasterTask rows: %lld, initiatives: %lld\n", (long long)gTasks, (long long)gInitiatives);
  for (int round = 0; round < 3; ++round) {
    benchmark::RegisterBenchmark("BM_Route_rollout", RunRoute)->Unit(benchmark::kMillisecond)->Iterations(round == 0 ? 1 : 3);
    benchmark::RegisterBenchmark("BM_Baseline_rollout", RunBaseline)->Unit(benchmark::kMillisecond)->Iterations(round == 0 ? 1 : 3);
    benchmark::RegisterBenchmark("BM_Before_rollout", RunRouteBefore)->Unit(benchmark::kMillisecond)->Iterations(round == 0 ? 1 : 3);
  }
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  auto ratio = times.Ratio("BM_Route_rollout", "BM_Baseline_rollout");
  auto rs = times.Seconds("BM_Route_rollout"), bs = times.Seconds("BM_Baseline_rollout");
  if (ratio && rs && bs) {
    const double decoded = gParts.decoded / (gParts.runs > 0 ? double(gParts.runs) : 1);
    std::printf("global rollout data: route %.1f ms (%lld rows answered), baseline (plain reads of the %lld go-live rows "
                "and the %lld initiatives on the client API) %.1f ms, ratio %.2f (target at most 3.00); floor: the plain "
                "reads %.1f ms (the store must read every go-live row and every initiative once); the same rows fetched "
                "whole into maps through the data layer %.1f ms (%.2fx the baseline); the route beyond the plain reads, "
                "i.e. the programme-id pipeline, the find of the go-lives' key fields, their reading in place, the group, "
                "the classes, the sort, the answer's maps, the totals worked out from them and the initiative list's "
                "maps: %.1f ms\n",
                *rs * 1e3, (long long)gParts.rows, (long long)gParts.goLives, (long long)gParts.initiatives, *bs * 1e3,
                *ratio, *bs * 1e3, decoded * 1e3, decoded / *bs, (*rs - *bs) * 1e3);
  }
  if (bs && gParts.runs > 0) {
    const double store = gParts.storePipeline / double(gParts.runs);
    const double counted = gParts.step[1] / (gParts.routeRuns > 0 ? double(gParts.routeRuns) : 1);
    std::printf("the counted rows: the store's find of their ten fields with its answer undecoded %.1f ms (%.2fx the "
                "baseline); the reading of the go-lives' fields in place, the group of their %lld rows, their classes, "
                "sort, maps and totals %.1f ms (%.2fx the baseline)\n",
                store * 1e3, store / *bs, (long long)gParts.rows, (counted - store) * 1e3, (counted - store) / *bs);
  }
  if (auto before = times.Ratio("BM_Before_rollout", "BM_Baseline_rollout"); before && gParts.beforeRuns > 0 && gParts.routeRuns > 0)
    std::printf("the route before, its counted rows grouped, classed and sorted by the store's pipeline: ratio %.2f; its "
                "counted rows and the totals from them %.1f ms against %.1f ms now\n",
                *before, gParts.before / double(gParts.beforeRuns) * 1e3, gParts.step[1] / double(gParts.routeRuns) * 1e3);
  const double n = gParts.routeRuns > 0 ? double(gParts.routeRuns) : 1;
  std::printf("where the route's time goes (mean of its runs): the programme-id pipeline %.1f ms, the counted rows and "
              "the totals from them %.1f ms, the initiative list %.1f ms\n",
              gParts.step[0] / n * 1e3, gParts.step[1] / n * 1e3, gParts.step[2] / n * 1e3);
  gStore.Close();
  benchmark::Shutdown();
  return 0;
}
