// The metric-file loader over the embedded store: one file of PXQ_BENCH_ROWS lines (default 20,000)
// loaded into the pool and merged into as many staged rows (every line updates the staged row of its
// metric, month and country), with web-cb's indexes on the staged rows. Beside it, in the same run and
// interleaved with it, the floor the loader cannot avoid, through the client API: the same pool rows and
// their log rows inserted with one bulk insert each, one lookup of the staged row by its key per line,
// and the staged rows' new values written as one bulk write. Both sides are timed by hand around their
// work only (writing the file and clearing the floor's rows are outside), the fastest of
// PXQ_BENCH_ROUNDS repetitions (default 5) counts.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "apps/shared/store_indexes.h"
#include "cbrecords/loader.h"
#include "apps/web-cb/webext/registration.h"
#include "common/ratio.h"
#include "consoleapp/timing.h"
#include "common/store_seed.h"
#include "consoleapp/business_metrics_data.h"
#include "consoleapp/loader_base.h"
#include "consoleapp/merge_poc_file.h"
#include "orm/data_context.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace {

using consoletools_bench::Clock;
using consoletools_bench::Quiet;
using consoletools_bench::Seconds;
using toolkit::M;
using toolkit::Value;

// Row i of the seed has month i % 12 + 1, and pair i / 12 picks metric pair % 20 and country pair
// / 20. Row 250 is month 11 with pair 20, so Metric 0 of Country 1. No two rows share all three,
// which the lookups by key rely on.
constexpr int kMonths = 12;
constexpr int kMetrics = 20;

// What identifies a staged row. The source file and the floor's documents and lookups are built
// from these, so they agree with what Seed stored.
struct Key {
  std::string metric, country, code;
  int month;  // 1..12 of 2024
};

// State shared through gBench. keys[i] describes the i-th staged row, and round counts the runs of
// both sides together, so ValueOf gives a row a new value whichever side runs next.
struct Bench {
  pxqbench::EmbeddedStore store;
  std::shared_ptr<consoleapp::BaseController> base;
  std::vector<Key> keys;
  int round = 0;
  // The floor's parts of its fastest run, in seconds.
  double poolInsert = 0, logInsert = 0, lookups = 0, stagingWrite = 0, floorBest = 0;
};

Bench* gBench = nullptr;


// Opens the store and leaves it as both sides expect it: indexes made, the loader's folders
// present, and one staged row per key. Has to run once, before the benchmarks.
void Seed(Bench& b, int64_t rows) {
  b.store.Open("consoleapp", "webcb");
  if (auto err = appshared::EnsureStoreIndexes(b.store.conn, webcb::webext::WebcbStoreIndexes())) pxqbench::Fail(err.Text());
  b.base = std::make_shared<consoleapp::BaseController>();
  b.base->Ctx = orm::New(b.store.conn);
  b.base->BusinessMetricDataPATH = b.store.dir + "/metricdata";
  for (const char* f : {"source", "processing", "done", "failed"})
    std::filesystem::create_directories(b.base->BusinessMetricDataPATH + "/" + f);
  std::vector<webcb::BusinessMetricsDataTempModel> staged;
  for (int64_t i = 0; i < rows; ++i) {
    const int month = static_cast<int>(i % kMonths) + 1;
    const int64_t pair = i / kMonths;
    Key k{"Metric " + std::to_string(pair % kMetrics), "Country " + std::to_string(pair / kMetrics),
          "C" + std::to_string(pair / kMetrics), month};
    webcb::BusinessMetricsDataTempModel t = webcb::NewBusinessMetricsDataTempModel();
    // The first of the month, the same date the source file spells as 01-Nov-24 and the floor asks
    // for in its lookup.
    t.Period = toolkit::Time::Date(2024, month, 1);
    t.Year = 2024;
    t.BusinessName = "COMMERCIAL BANKING";
    t.ScorecardCategory = "COMMERCIAL BANKING";
    t.BMId = "BM" + std::to_string(pair % kMetrics);
    t.BusinessMetric = k.metric;
    t.BusinessMetricDescription = k.metric;
    t.MajorRegion = "APAC";
    t.Region = "Asia";
    t.Country = k.country;
    t.CountryCode = k.code;
    t.Baseline = 10;
    t.Target = 20;
    // Below what ValueOf returns once round is 1 or more, so the first run changes the row too.
    t.ActualYTD = 1;
    t.CreatedBy = "seed";
    staged.push_back(std::move(t));
    b.keys.push_back(std::move(k));
  }
  if (auto err = b.base->Ctx->InsertBulk(staged)) pxqbench::Fail(err.Text());
}

const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Round 3 gives row 42 the value 300042. A row's value differs from round to round, so no staged
// update writes what is already there.
double ValueOf(const Bench& b, size_t i) { return static_cast<double>(b.round * 100000 + static_cast<int>(i)); }

void BM_LoaderRun(benchmark::State& state) {
  Bench& b = *gBench;
  for (auto _ : state) {
    ++b.round;
    {
      // The block closes the stream, so the whole file is written out before the clock starts.
      std::ofstream out(b.base->BusinessMetricDataPATH + "/source/metrics.csv", std::ios::binary);
      out << "PERIOD,METRIC,REGION,COUNTRY,CODE,VALUE\n";
      for (size_t i = 0; i < b.keys.size(); ++i) {
        const Key& k = b.keys[i];
        // In round 1, row 250 becomes 01-Nov-24,Metric 0,Asia,Country 1,C1,100250.
        out << "01-" << kMonthNames[k.month - 1] << "-24," << k.metric << ",Asia," << k.country << "," << k.code << ","
            << ValueOf(b, i) << "\n";
      }
    }
    consoleapp::ExtractSummary files;
    consoleapp::MergeSummary rows;
    const auto t0 = Clock::now();
    {
      Quiet quiet;
      consoleapp::BusinessMetricsData extract;
      // Extract puts the file's lines into the pool and MergeFile carries them from there to the
      // staged rows, so the order is fixed; both work through the same controller.
      files = extract.Extract(b.base);
      consoleapp::MergePOCFile merge;
      rows = merge.MergeFile(b.base);
    }
    const auto t1 = Clock::now();
    // A run that skipped or kept back lines would look fast for the wrong reason, so it aborts.
    // Checked after t1, outside the measured time.
    if (files.Lines != static_cast<int64_t>(b.keys.size()) || rows.Merged != files.Lines || !rows.KeptBack.empty())
      pxqbench::Fail("the loader did not load and merge every line");
    state.SetIterationTime(Seconds(t0, t1));
  }
}

void BM_ClientFloor(benchmark::State& state) {
  Bench& b = *gBench;
  mongo::Collection pool = b.store.Table("BusinessMetricsDataPool");
  mongo::Collection logs = b.store.Table("BusinessMetricsDataPoolLogs");
  mongo::Collection staged = b.store.Table("BusinessMetricsDataTemp");
  for (auto _ : state) {
    ++b.round;
    const toolkit::Time now = toolkit::Time::Now();
    const auto t0 = Clock::now();
    // Both sets of documents are built inside the first step, so poolInsert includes encoding the
    // log rows as well.
    std::vector<mongo::Document> poolDocs, logDocs;
    poolDocs.reserve(b.keys.size());
    logDocs.reserve(b.keys.size());
    for (size_t i = 0; i < b.keys.size(); ++i) {
      const Key& k = b.keys[i];
      const Value period(toolkit::Time::Date(2024, k.month, 1));
      poolDocs.push_back(pxqbench::Encoded(Value(M{{"_id", Value(toolkit::ObjectId::New())}, {"period", period},
                                                   {"metric", Value(k.metric)}, {"region", Value("Asia")},
                                                   {"country", Value(k.country)}, {"country_code", Value(k.code)},
                                                   {"value", Value(ValueOf(b, i))}, {"navalue", Value(false)}})));
      // The pool row without navalue, plus the run's time, the file name and the line's number
      // counted from 1.
      logDocs.push_back(pxqbench::Encoded(Value(M{{"_id", Value(toolkit::ObjectId::New())}, {"period", period},
                                                  {"metric", Value(k.metric)}, {"region", Value("Asia")},
                                                  {"country", Value(k.country)}, {"country_code", Value(k.code)},
                                                  {"value", Value(ValueOf(b, i))}, {"processedperiod", Value(now)},
                                                  {"filename", Value("metrics.csv")},
                                                  {"processed", Value(static_cast<int64_t>(i + 1))}})));
    }
    if (auto err = pool.InsertMany(poolDocs).second) pxqbench::Fail(err.Text());
    const auto t1 = Clock::now();
    if (auto err = logs.InsertMany(logDocs).second) pxqbench::Fail(err.Text());
    const auto t2 = Clock::now();
    std::vector<mongo::UpdateOp> ops;
    ops.reserve(b.keys.size());
    for (size_t i = 0; i < b.keys.size(); ++i) {
      const Key& k = b.keys[i];
      // One query a line by metric, month and country code; the three together match a single
      // staged row.
      auto [doc, err] = staged.FindOne(pxqbench::Encoded(Value(M{{"businessmetric", Value(k.metric)},
                                                                 {"period", Value(toolkit::Time::Date(2024, k.month, 1))},
                                                                 {"countrycode", Value(k.code)}})));
      if (err || !doc) pxqbench::Fail("a staged row was not found");
      auto id = doc->GetObjectId("_id");
      if (!id) pxqbench::Fail("a staged row without an object id");
      // The update addresses the row by the _id just found, so the bulk write does not search by
      // key again. Only the two value fields are set; the rest of the row stays.
      ops.push_back({pxqbench::Encoded(Value(M{{"_id", Value(toolkit::ObjectId::FromBytes(id->Bytes().data()))}})),
                     pxqbench::Encoded(Value(M{{"$set", Value(M{{"actualytd", Value(ValueOf(b, i))},
                                                               {"naactual", Value(false)}})}}))});
    }
    const auto t3 = Clock::now();
    if (auto err = staged.UpdateEach(ops).second) pxqbench::Fail(err.Text());
    const auto t4 = Clock::now();
    const double total = Seconds(t0, t4);
    // Zero stands for no run yet. The four parts change only with the total, so the printed
    // breakdown comes from one run and not from the best of each step.
    if (b.floorBest == 0 || total < b.floorBest) {
      b.floorBest = total;
      b.poolInsert = Seconds(t0, t1);
      b.logInsert = Seconds(t1, t2);
      b.lookups = Seconds(t2, t3);
      b.stagingWrite = Seconds(t3, t4);
    }
    state.SetIterationTime(total);
    // The loader empties the pool after its merge; so does the floor, untimed.
    if (auto err = pool.DeleteMany(mongo::Document()).second) pxqbench::Fail(err.Text());
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int64_t rows = pxqbench::EnvInt("PXQ_BENCH_ROWS", 20000);
  const int64_t rounds = pxqbench::EnvInt("PXQ_BENCH_ROUNDS", 5);
  Bench bench;
  // Benchmark functions take only a State, so they find the bench through this pointer; it must be
  // set before RunSideBySide.
  gBench = &bench;
  Seed(bench, rows);
  pxqbench::RunTimes times;
  consoletools_bench::RunSideBySide(argc, argv, "BM_LoaderRun", BM_LoaderRun, "BM_ClientFloor", BM_ClientFloor, static_cast<int>(rounds), &times);
  auto loader = times.Seconds("BM_LoaderRun");
  auto ratio = times.Ratio("BM_LoaderRun", "BM_ClientFloor");
  // Both figures are needed; when either is missing nothing is printed. A loader of 900 ms over a
  // floor of 300 ms prints 3.00x.
  if (loader && ratio) {
    std::printf("load and merge of %lld lines into %lld staged rows: loader %.1f ms, floor %.1f ms\n",
                static_cast<long long>(rows), static_cast<long long>(rows), *loader * 1e3, bench.floorBest * 1e3);
    std::printf("floor parts: pool bulk insert %.1f ms, log bulk insert %.1f ms, %lld lookups by key %.1f ms, "
                "staged values bulk write %.1f ms\n",
                bench.poolInsert * 1e3, bench.logInsert * 1e3, static_cast<long long>(rows), bench.lookups * 1e3,
                bench.stagingWrite * 1e3);
    std::printf("loader / floor: %.2fx (target at most 4x)\n", *ratio);
  }
  // The controller holds a data context over the store's connection, so it is released before the
  // store is closed.
  bench.base.reset();
  bench.store.Close();
  return 0;
}
