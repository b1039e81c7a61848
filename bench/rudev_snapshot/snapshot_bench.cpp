// rud-ev's country snapshot reads on an embedded store: the capability go-live snapshot (its match and
// projection with the five status classes) over 50,000 "MasterTask" rows of five years, every second
// one a go-live milestone, and the initiative snapshot (match, projection, unwind and group by programme
// and life cycle) over 20,000 initiatives of three milestones each. Each route's pipeline, fetched into
// maps through the data layer as the route fetches it, is set beside its baseline measured in the same
// run and interleaved with it: the plain read of the same rows (the route's match as a find) straight on
// the client API. Beside each ratio it prints the floor's parts: the plain read on the client API and the
// same rows fetched whole into maps through the data layer; the rest of the route's time is the
// pipeline's own work in the store (the class conditions, the months, the unwind and the group) and the
// decoding of the rows it answers.
// Sizes: RUDEV_SNAPSHOT_TASKS, RUDEV_SNAPSHOT_INITIATIVES.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "apps/rud-ev/controllers/countrysnapshot/country_snapshot_controller.h"
#include "apps/shared/store_reads.h"
#include "common/ratio.h"
#include "common/store_seed.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace {

using rudev::controllers::CSParam;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

constexpr int kYear = 2150;
const char* const kTaskStatus[] = {"C", "Not Started", "Started", "Started", "On Hold"};
const char* const kSlippage[] = {"Delay", "Ahead of Schedule", "On Track", ""};

pxqbench::EmbeddedStore gStore;
int64_t gTasks = 0, gInitiatives = 0;

std::string Country(int64_t i) { return "Country " + std::to_string(i % 20); }

void Seed() {
  gStore.Open("rudevsnapshot", "rudevsnapshotbench");
  gTasks = pxqbench::EnvInt("RUDEV_SNAPSHOT_TASKS", 50000);
  gInitiatives = pxqbench::EnvInt("RUDEV_SNAPSHOT_INITIATIVES", 20000);
  std::vector<M> docs;
  const auto flush = [&](const char* table, bool force) {
    if (docs.empty() || (!force && docs.size() < 5000)) return;
    pxqbench::InsertAll(gStore.Table(table), docs);
    docs.clear();
  };
  for (int64_t i = 0; i < gTasks; ++i) {
    const int year = kYear - 2 + int(i % 5);
    M d{{"_id", Value("T" + std::to_string(i))},
        {"ProgramId", Value("PG" + std::to_string(i % 400))},
        {"ProgramName", Value("Programme " + std::to_string(i % 400))},
        {"ProjectId", Value("PJ" + std::to_string(i % 2000))},
        {"ProjectName", Value("Project " + std::to_string(i % 2000))},
        {"TaskName", Value("Task " + std::to_string(i))},
        {"GoLiveDate", Value(toolkit::Time::Date(year, 1 + int(i % 12), 1 + int(i % 28)))},
        {"LatestGoLiveDate", Value(toolkit::Time::Date(year, 1 + int((i / 7) % 12), 1 + int(i % 28), 10))},
        {"Country", Value(Country(i))},
        {"Region", Value(std::string("Region ") + std::to_string(i % 4))},
        {"MilestoneType", Value(std::string(i % 2 ? "Design" : "Go-Live"))},
        {"TaskStatus", Value(std::string(kTaskStatus[i % 5]))},
        {"ProgramType", Value(std::string(i % 3 ? "ITO" : "Non-ITO"))},
        {"SlippageStatus", Value(std::string(kSlippage[i % 4]))},
        {"TaskStartDate", Value(toolkit::Time::Date(year - 1, 6, 1))},
        {"Active", Value(true)}};
    docs.push_back(std::move(d));
    flush("MasterTask", false);
  }
  flush("MasterTask", true);
  for (int64_t i = 0; i < gInitiatives; ++i) {
    List milestones;
    for (int m = 0; m < 3; ++m) {
      const int year = kYear - 2 + int((i + m) % 5);
      milestones.emplace_back(M{{"Name", Value("Milestone " + std::to_string(m))},
                                {"StartDate", Value(toolkit::Time::Date(year, 1 + int((i + 5 * m) % 12), 15))},
                                {"Country", Value(List{Value(Country(i + m))})},
                                {"MilestoneType", Value(std::string(m == 2 ? "Go-Live" : "Design"))}});
    }
    docs.push_back(M{{"_id", Value("I" + std::to_string(i))},
                     {"ProgramName", Value("Programme " + std::to_string(i % 400))},
                     {"LifeCycleId", Value("LC" + std::to_string(i % 6))},
                     {"Name", Value("Initiative " + std::to_string(i))},
                     {"Milestones", Value(std::move(milestones))}});
    flush("Initiative", false);
  }
  flush("Initiative", true);
}

struct Route {
  const char* name;
  const char* table;
  List (*pipeline)(const CSParam&);
};
const Route kRoutes[] = {
    {"capability", "MasterTask", rudev::controllers::countrysnapshot::CapabilitySnapshotPipeline},
    {"initiative", "Initiative", rudev::controllers::countrysnapshot::InitiativeSnapshotPipeline},
};

CSParam Param() {
  CSParam p;
  p.Year = kYear;
  return p;
}

// The route's match: the first stage's filter.
M MatchOf(const Route& r) { return r.pipeline(Param())[0].AsM().Get("$match").AsM(); }

double Since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

struct Parts {
  double decoded = 0;
  int64_t runs = 0, rows = 0, matched = 0;
};
Parts gParts[2];

void RunRoute(benchmark::State& state, int r) {
  const Route& route = kRoutes[r];
  for (auto _ : state) {
    // The route's own road after its payload: the pipeline built, run and fetched into maps.
    auto [rows, err] = appshared::FetchAll(
        gStore.conn->NewQuery()->From(route.table)->Command("pipe", Value(route.pipeline(Param()))));
    if (err || rows.empty()) state.SkipWithError("the pipeline failed");
    gParts[r].rows = int64_t(rows.size());
    benchmark::DoNotOptimize(rows);
  }
}

// The plain read of the rows the route matches, on the client API; the same find decoded into maps
// through the data layer is timed beside it, outside the measured time.
void RunBaseline(benchmark::State& state, int r) {
  const Route& route = kRoutes[r];
  const mongo::Document filter = pxqbench::Encoded(Value(MatchOf(route)));
  const M match = MatchOf(route);
  Parts& p = gParts[r];
  for (auto _ : state) {
    auto [cur, err] = gStore.Table(route.table).Find(filter);
    if (err) state.SkipWithError(err.Text().c_str());
    const auto all = cur.All().first;
    p.matched = int64_t(all.size());
    benchmark::DoNotOptimize(all.size());

    state.PauseTiming();
    const auto t = std::chrono::steady_clock::now();
    auto [rows, ferr] = appshared::FetchAll(
        gStore.conn->NewQuery()->From(route.table)->Command("pipe", Value(List{Value(M{{"$match", Value(match)}})})));
    if (ferr) state.SkipWithError(ferr.Text().c_str());
    benchmark::DoNotOptimize(rows.size());
    p.decoded += Since(t);
    ++p.runs;
    state.ResumeTiming();
  }
}

void PrintRatio(const pxqbench::RunTimes& times, int r) {
  const std::string name = kRoutes[r].name;
  auto ratio = times.Ratio("BM_Route_" + name, "BM_Baseline_" + name);
  auto rs = times.Seconds("BM_Route_" + name), bs = times.Seconds("BM_Baseline_" + name);
  if (!ratio || !rs || !bs) return;
  const Parts& p = gParts[r];
  const double decoded = p.decoded / (p.runs > 0 ? double(p.runs) : 1);
  std::printf("%s snapshot: route %.1f ms (%lld rows answered), baseline (plain read of the %lld matched rows on the "
              "client API) %.1f ms, ratio %.2f (target at most 3.00); floor: the plain read %.1f ms (the store must "
              "read every matched row once); the same rows fetched whole into maps through the data layer %.1f ms "
              "(%.2fx the baseline); the route beyond the plain read, i.e. the store's projection%s and the "
              "decoding of the answered rows: %.1f ms\n",
              name.c_str(), *rs * 1e3, (long long)p.rows, (long long)p.matched, *bs * 1e3, *ratio, *bs * 1e3,
              decoded * 1e3, decoded / *bs, r == 1 ? ", unwind and group" : " with the class conditions",
              (*rs - *bs) * 1e3);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Seed();
  std::printf("MasterTask rows: %lld, initiatives: %lld\n", (long long)gTasks, (long long)gInitiatives);
  for (int round = 0; round < 3; ++round)
    for (int r = 0; r < 2; ++r) {
      const std::string name = kRoutes[r].name;
      benchmark::RegisterBenchmark(("BM_Route_" + name).c_str(), [r](benchmark::State& s) { RunRoute(s, r); })
          ->Unit(benchmark::kMillisecond)
          ->Iterations(round == 0 ? 1 : 3);
      benchmark::RegisterBenchmark(("BM_Baseline_" + name).c_str(), [r](benchmark::State& s) { RunBaseline(s, r); })
          ->Unit(benchmark::kMillisecond)
          ->Iterations(round == 0 ? 1 : 3);
    }
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  for (int r = 0; r < 2; ++r) PrintRatio(times, r);
  gStore.Close();
  benchmark::Shutdown();
  return 0;
}
