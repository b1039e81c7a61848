// The adoption tracking list's cost over a hosted application of 20,000 key-enabler initiatives (5,000
// of them tracked) and 100,000 adoption rows in the embedded store: the list (the visible-initiative
// query, the tracking pipeline, the metric-status pipeline, the rows and the answer written as JSON)
// for a reader of every scope, with and without a country, next to the baseline of the same run: the
// same query and pipelines sent straight through the client API. Prints the list's time over the
// baseline's.
//
// PXQ_BENCH_INITIATIVES sets the number of initiatives (default 20000), PXQ_BENCH_TRACKED how many are
// tracked (default 5000), PXQ_BENCH_ROWS the number of adoption rows (default 100000).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/adoption/adoption_tracking.h"
#include "apps/duv-ev/controllers/base/result_info.h"
#include "common/adoption_seed.h"
#include "common/ratio.h"
#include "common/store_seed.h"
#include "dalven/connection.h"
#include "mongo/session.h"
#include "toolkit/json.h"
#include "toolkit/m.h"

namespace {

namespace adoption = duvev::controllers::adoption;
using pxqbench::Encoded;
using pxqbench::EnvInt;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

constexpr const char* kDatabase = "duvevadoptionbench";
const std::string kInitiatives = "tb_5eac000000000000000000a7_Initiative";
const std::string kValues = "tb_5eac000000000000000000a7_MilestoneValue";

struct Bench {
  pxqbench::EmbeddedStore store;
  adoption::AdoptionRights reader;
  size_t tracked = 0;
};

Bench* g = nullptr;

void Setup() {
  g = new Bench;
  g->store.Open("adoption", kDatabase);

  int64_t initiatives = EnvInt("PXQ_BENCH_INITIATIVES", 20000);
  int64_t tracked = EnvInt("PXQ_BENCH_TRACKED", 5000);
  int64_t rows = EnvInt("PXQ_BENCH_ROWS", 100000);
  std::vector<M> docs;
  int64_t every = tracked > 0 ? initiatives / tracked : initiatives + 1;
  for (int64_t i = 0; i < initiatives; ++i) {
    bool isTracked = every > 0 && i % every == 0 && static_cast<int64_t>(g->tracked) < tracked;
    g->tracked += isTracked ? 1 : 0;
    docs.push_back(pxqbench::AdoptionInitiative(i, isTracked));
  }
  pxqbench::InsertAll(g->store.Table(kInitiatives), docs);
  docs.clear();
  static const char* kRag[] = {"red", "amber", "green"};
  for (int64_t r = 0; r < rows; ++r) {
    int64_t initiative = (r / 10) * every % initiatives;  // ten rows per tracked initiative
    docs.push_back(M{{"_id", Value(toolkit::ObjectId::New())},
                     {"initiativeid", "INI-" + std::to_string(initiative)},
                     {"metricid", "metric-" + std::to_string(r % 3)},
                     {"metricname", "Metric " + std::to_string(r % 3)},
                     {"country", r % 5 == 0 ? std::string("TOTAL") : std::string(pxqbench::kAdoptionCountries[r % 6])},
                     {"year", 2023 + static_cast<int>(r % 2)},
                     {"latestrag", kRag[r % 3]}});
  }
  pxqbench::InsertAll(g->store.Table(kValues), docs);
  for (auto* set : {&g->reader.A, &g->reader.I}) set->GlobalRead = set->RegionRead = set->CountryRead = true;
}

// The answer as the route writes it.
size_t Written(const M& data) {
  duvev::controllers::ResultInfo r;
  r.Data = Value(data);
  return toolkit::Jsonify(Value(r)).size();
}

void List_(benchmark::State& state, const std::string& geography, const std::string& country) {
  size_t rows = 0;
  for (auto _ : state) {
    auto [data, err] = adoption::TrackingList(g->store.conn, {kInitiatives, kValues}, g->reader, {}, geography, country);
    if (err) state.SkipWithError(err.Text().c_str());
    rows = data.Get("Sources").Items().size();
    benchmark::DoNotOptimize(Written(data));
  }
  state.counters["rows"] = double(rows);
}

// The same query and pipelines through the client API, the documents read whole.
void Client(benchmark::State& state, const std::string& geography, const std::string& country) {
  mongo::Database db = g->store.raw.DB(kDatabase);
  mongo::FindOptions select;
  select.projection = Encoded(Value(M{{"InitiativeID", 1}}));
  for (auto _ : state) {
    auto [cur, err] = db.C(kInitiatives).Find(Encoded(Value(M{{"InitiativeType", "KeyEnablers"}})), select);
    if (err) state.SkipWithError(err.Text().c_str());
    auto [found, ferr] = cur.All();
    if (ferr) state.SkipWithError(ferr.Text().c_str());
    std::vector<std::string> ids;
    ids.reserve(found.size());
    for (const auto& d : found) ids.push_back(d.GetString("InitiativeID").value_or(""));
    for (const auto& [table, pipe] :
         {std::pair{kInitiatives, adoption::TrackingPipeline({geography, country, &ids})},
          std::pair{kValues, adoption::MetricStatusPipeline(country)}}) {
      std::vector<mongo::Document> stages;
      for (const auto& stage : pipe) stages.push_back(Encoded(stage));
      auto [pcur, perr] = db.C(table).Aggregate(stages);
      if (perr) state.SkipWithError(perr.Text().c_str());
      auto [rows, aerr] = pcur.All();
      if (aerr) state.SkipWithError(aerr.Text().c_str());
      benchmark::DoNotOptimize(rows.data());
    }
  }
}

void BM_ClientAll(benchmark::State& state) { Client(state, "ALL", ""); }
void BM_ListAll(benchmark::State& state) { List_(state, "ALL", ""); }
void BM_ClientCountry(benchmark::State& state) { Client(state, "COUNTRY", "Kenya"); }
void BM_ListCountry(benchmark::State& state) { List_(state, "COUNTRY", "Kenya"); }

}  // namespace

BENCHMARK(BM_ClientAll)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ListAll)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ClientCountry)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ListCountry)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Setup();
  std::printf("Adoption tracking list over %s initiatives (%zu tracked) and %s adoption rows\n",
              std::to_string(EnvInt("PXQ_BENCH_INITIATIVES", 20000)).c_str(), g->tracked,
              std::to_string(EnvInt("PXQ_BENCH_ROWS", 100000)).c_str());
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  std::printf("\nlist time / the same query and pipelines on the client API (target 1.5 or less)\n");
  if (auto r = times.Ratio("BM_ListAll", "BM_ClientAll")) std::printf("  ALL without a country   %6.2fx\n", *r);
  if (auto r = times.Ratio("BM_ListCountry", "BM_ClientCountry")) std::printf("  COUNTRY with a country  %6.2fx\n", *r);
  g->store.Close();
  delete g;
  return 0;
}
