// The record layer's cost on initiatives: 50,000 InitiativeModel documents with milestones and key
// metrics stored one by one and read back all at once, through the object mapper (records encoded and
// decoded on the way) and, as the baseline in the same run, as the same documents prebuilt as BSON
// through the client API. Prints the mapper's time over the client API's time for writes and reads
// (1 means the record layer costs nothing).
//
// PXQ_BENCH_DOCS sets the number of initiatives (default 50000).
#include <benchmark/benchmark.h>
#include <bson/bson.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "apps/duv-ev/models/initiative.h"
#include "common/store_seed.h"
#include "dalven/connection.h"
#include "dalven/cursor.h"
#include "mongo/session.h"
#include "orm/data_context.h"

namespace {

constexpr const char* kDatabase = "duvevbench";
// The client API gets a table of its own, so dropping it leaves the mapper's Initiative table
// intact and each read benchmark finds only what its own write benchmark stored.
constexpr const char* kClientTable = "InitiativeRaw";

// State shared by the four benchmarks. The three vectors run in parallel: records[i], docs[i] and
// ids[i] belong to the same initiative, and BM_Write_client relies on that when it pairs a filter
// with a document by index.
struct Bench {
  pxqbench::EmbeddedStore store;
  std::shared_ptr<orm::DataContext> ctx;
  std::vector<duvev::InitiativeModel> records;
  std::vector<mongo::Document> docs;  // the same records, encoded before the clock starts
  std::vector<mongo::Document> ids;   // {_id: id} of each
};

Bench* g = nullptr;

// Derives the fields from i by remainders, so the data repeats from run to run. For i = 13 that
// gives LC3, SC6, Manager 13, the countries India and Malaysia, a start on 1 February 2019 and a
// planned cost of 13006.5.
duvev::InitiativeModel MakeInitiative(int64_t i) {
  static const char* kCountries[] = {"Singapore", "India", "Malaysia", "Kenya", "UAE", "Hong Kong"};
  duvev::InitiativeModel m = duvev::NewInitiativeModel();
  m.InitiativeID = "INI-" + std::to_string(i);
  m.ProjectName = "Initiative " + std::to_string(i);
  m.LifeCycleId = "LC" + std::to_string(i % 5);
  m.SCCategory = "SC" + std::to_string(i % 7);
  m.ProjectDescription = "Description of the initiative number " + std::to_string(i);
  m.ProjectManager = "Manager " + std::to_string(i % 100);
  m.ProjectManagerID = {"u" + std::to_string(i % 100)};
  m.Region = {"ASEAN"};
  m.Country = {kCountries[i % 6], kCountries[(i + 1) % 6]};
  m.Tag1 = i % 2 == 0;
  m.StartDate = toolkit::Time::Date(2019, 1 + int(i % 12), 1);
  m.FinishDate = toolkit::Time::Date(2020, 1 + int(i % 12), 1);
  m.PlannedCost = double(i % 1000) * 1000.5;
  m.ProgressCompletion = double(i % 100);
  m.Type = "Project";
  m.Updated_Date = toolkit::Time::Date(2019, 6, 1, 12);
  // Copies the initiative's dates, so this must come after they are set.
  for (int k = 0; k < 3; ++k) {
    duvev::Milestone ms;
    ms.Name = "Milestone " + std::to_string(k);
    ms.StartDate = m.StartDate;
    ms.EndDate = m.FinishDate;
    ms.Region = {"ASEAN"};
    ms.Country = {kCountries[(i + k) % 6]};
    ms.Status = k == 0 ? "Completed" : "On Track";
    ms.RAG = "Green";
    ms.Owner = "Owner " + std::to_string(k);
    ms.OwnerID = {"u" + std::to_string(k)};
    ms.ProgressCompletion = 50;
    ms.Seq = k;
    m.Milestones.push_back(ms);
  }
  // Offsetting by 7 modulo 20 keeps the two metric ids distinct: i = 15 gives BM15 and BM2.
  m.KeyMetrics = {duvev::KeyMetric{"BM" + std::to_string(i % 20), "Metric", 1, 2019},
                  duvev::KeyMetric{"BM" + std::to_string((i + 7) % 20), "Other metric", 2, 2019}};
  return m;
}

// Encodes every document and _id filter here, outside the benchmarks, so the client API's times
// hold no encoding while the mapper's do.
void Setup() {
  g = new Bench;
  g->store.Open("duvev", kDatabase);
  g->ctx = orm::New(g->store.conn);
  g->ctx->SetPooling(true);
  int64_t n = pxqbench::EnvInt("PXQ_BENCH_DOCS", 50000);
  // With the space reserved, later pushes never move records already built.
  g->records.reserve(n);
  for (int64_t i = 0; i < n; ++i) {
    g->records.push_back(MakeInitiative(i));
    g->docs.push_back(pxqbench::Encoded(toolkit::Value(&g->records.back())));
    // The filter carries the id the record was built with, so the upsert targets the same _id as
    // the document. The 3 is the length of the key.
    bson_t id = BSON_INITIALIZER;
    bson_oid_t oid;
    bson_oid_init_from_data(&oid, g->records.back().Id.Bytes().data());
    bson_append_oid(&id, "_id", 3, &oid);
    g->ids.push_back(mongo::Document::FromBson(&id));
    bson_destroy(&id);
  }
}

void Drop(const std::string& table) { (void)g->store.Table(table).Drop(); }

// Times one Save per record; the drop falls in the paused stretch. The table stays full
// afterwards, and BM_Read_orm needs it that way.
void BM_Write_orm(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Drop("Initiative");
    state.ResumeTiming();
    for (auto& m : g->records)
      if (auto err = g->ctx->Save(m)) state.SkipWithError(err.Text().c_str());
  }
}

void BM_Write_client(benchmark::State& state) {
  mongo::Collection c = g->store.Table(kClientTable);
  for (auto _ : state) {
    state.PauseTiming();
    Drop(kClientTable);
    state.ResumeTiming();
    for (size_t i = 0; i < g->docs.size(); ++i)
      if (auto err = c.Upsert(g->ids[i], g->docs[i]).second) state.SkipWithError(err.Text().c_str());
  }
}

// Times the query, the decoding into models and the release of the rows, since the vector lives
// inside the loop. The count check fails the run if the write benchmark was filtered out or stored
// too little.
void BM_Read_orm(benchmark::State& state) {
  for (auto _ : state) {
    auto [cur, err] = g->ctx->Find(duvev::InitiativeModel{});
    if (err) state.SkipWithError(err.Text().c_str());
    std::vector<duvev::InitiativeModel> rows;
    if (auto ferr = cur->Fetch(&rows, 0, true)) state.SkipWithError(ferr.Text().c_str());
    if (rows.size() != g->records.size()) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(rows.data());
  }
}

// The empty filter matches the whole table; the rows stay BSON and are never turned into models.
void BM_Read_client(benchmark::State& state) {
  mongo::Collection c = g->store.Table(kClientTable);
  for (auto _ : state) {
    auto [cur, err] = c.Find(mongo::Document());
    if (err) state.SkipWithError(err.Text().c_str());
    auto [rows, aerr] = cur.All();
    if (aerr || rows.size() != g->docs.size()) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(rows.data());
  }
}

// Collects the fastest run of every benchmark, for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Prints as usual, then keeps the lowest time for each benchmark. Aggregates are skipped because
  // a mean or deviation over the repetitions is no run of its own: of 410, 395 and 402 ms, 395
  // stays.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.iterations <= 0 || r.run_type == Run::RT_Aggregate) continue;
      // The bare function name has no iteration or repetition suffix, so main can look it up
      // directly.
      auto it = times.find(r.run_name.function_name);
      double t = r.GetAdjustedRealTime();
      if (it == times.end() || t < it->second) times[r.run_name.function_name] = t;
    }
  }
  std::map<std::string, double> times;
};

}  // namespace

// Benchmarks run in the order registered, and the writes must come first because they fill the
// tables the reads count.
BENCHMARK(BM_Write_client)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Write_orm)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Read_client)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_Read_orm)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Setup();
  printf("InitiativeModel through orm vs prebuilt BSON through the client API, %zu documents\n", g->docs.size());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printf("\norm time / client API time (the record layer's cost; 1 means none)\n");
  for (const char* op : {"Write", "Read"}) {
    auto o = reporter.times.find(std::string("BM_") + op + "_orm");
    auto c = reporter.times.find(std::string("BM_") + op + "_client");
    // A filter on the command line can leave out half of a pair; that ratio is then skipped.
    if (o == reporter.times.end() || c == reporter.times.end()) continue;
    printf("  %-6s %6.2fx\n", op, o->second / c->second);
  }
  // The context was built on the store's connection, so it goes before the store closes.
  g->ctx.reset();
  g->store.Close();
  benchmark::Shutdown();
  return 0;
}
