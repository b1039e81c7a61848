// rud-ev's metric-analysis bubbles on an embedded store with the application's indexes: the monthly range
// over two years (24 aggregations, one per month, as the route runs them) on 100,000 published rows of
// 42 metrics, 50 countries of five major regions (one of them "Exits") and two FX bases, set beside its
// baseline measured in the same run and interleaved with it: one plain read, straight on the client API,
// of the rows the route matches over the whole range (its filter with the 24 months as "$in"). Beside the
// ratio it prints the floor's parts: the 24 plain reads, one per month, the route cannot avoid (the range
// runs one aggregation per period), and the same rows fetched whole into maps through the data layer;
// the rest of the route's time is the store's projection and grouping of the matched rows.
// Size: RUDEV_METRIC_ANALYSIS_ROWS.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "apps/rud-ev/controllers/metricanalysis/metric_analysis_controller.h"
#include "apps/rud-ev/webext/registration.h"
#include "apps/shared/bubble_chart.h"
#include "apps/shared/store_indexes.h"
#include "apps/shared/store_reads.h"
#include "common/ratio.h"
#include "common/store_seed.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace {

using rudev::controllers::metricanalysis::MetricAnalysisParam;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

constexpr const char* kTable = "BusinessMetricsData";
constexpr int64_t kFirstYear = 2017;
const char* const kMajors[] = {"ASA", "AME", "EA", "GCNA", "Exits"};

pxqbench::EmbeddedStore gStore;
int64_t gRows = 0;

void Seed() {
  gStore.Open("rudevmetricanalysis", "rudevmetricanalysisbench");
  if (auto err = appshared::EnsureStoreIndexes(gStore.conn, rudev::webext::RudevStoreIndexes()))
    pxqbench::Fail("indexes: " + err.Text());
  gRows = pxqbench::EnvInt("RUDEV_METRIC_ANALYSIS_ROWS", 100000);
  std::vector<M> docs;
  for (int64_t i = 0; i < gRows; ++i) {
    const int64_t month = i % 24, country = (i / 24) % 50, metric = (i / 1200) % 42;
    const int64_t year = kFirstYear + month / 12, period = year * 100 + month % 12 + 1;
    const std::string code = "C" + std::to_string(country);
    docs.push_back(M{{"_id", Value("V" + std::to_string(i))},
                     {"keyid", Value("BM" + std::to_string(metric) + "|" + code + "|" + std::to_string(period))},
                     {"bmid", Value("BM" + std::to_string(metric))},
                     {"countrycode", Value(code)},
                     {"country", Value("Country " + std::to_string(country))},
                     {"majorregion", Value(std::string(kMajors[country % 5]))},
                     {"region", Value(std::string(kMajors[country % 5]))},
                     {"year", Value(year)},
                     {"month", Value(month % 12 + 1)},
                     {"shortperiodnumber", Value(period)},
                     {"fx", Value(std::string((i / 50400) % 2 ? "respective" : "constant"))},
                     {"actual", Value(double(i % 997))},
                     {"budget", Value(double(i % 991))},
                     {"forecast", Value(double(i % 983))}});
    if (docs.size() == 5000) {
      pxqbench::InsertAll(gStore.Table(kTable), docs);
      docs.clear();
    }
  }
  if (!docs.empty()) pxqbench::InsertAll(gStore.Table(kTable), docs);
}

MetricAnalysisParam Param() {
  MetricAnalysisParam p;
  p.XAxis = "BM1";
  p.YAxis = "BM2";
  p.BubbleSize = "BM3";
  p.Scenario = "country";
  p.FX = "constant";
  p.YearStart = kFirstYear;
  p.YearFinish = kFirstYear + 1;
  p.DateMode = "Monthly";
  return p;
}

std::vector<int64_t> Periods() {
  std::vector<int64_t> out;
  for (int64_t y = kFirstYear; y <= kFirstYear + 1; ++y)
    for (int m = 1; m <= 12; ++m) out.push_back(y * 100 + m);
  return out;
}

M MatchOf(int64_t period) { return rudev::controllers::metricanalysis::RangeBubblePipeline(Param(), period)[0].AsM().Get("$match").AsM(); }

// The route's filter over the whole range: its months as "$in".
M RangeMatch() {
  M match = MatchOf(Periods().front());
  List months;
  for (int64_t p : Periods()) months.push_back(Value(p));
  match.Set("shortperiodnumber", Value(M{{"$in", Value(months)}}));
  return match;
}

double Since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

struct Parts {
  double perMonth = 0, decoded = 0;
  int64_t runs = 0, bubbles = 0, matched = 0;
} gParts;

// The route's work after its payload: one aggregation per month, fetched into maps, as the handler runs it.
void BM_Route(benchmark::State& state) {
  const MetricAnalysisParam p = Param();
  for (auto _ : state) {
    int64_t bubbles = 0;
    for (int64_t period : Periods()) {
      auto [rows, err] =
          appshared::BubbleRows(gStore.conn, kTable, rudev::controllers::metricanalysis::RangeBubblePipeline(p, period));
      if (err || rows.empty()) state.SkipWithError("the pipeline failed");
      bubbles += int64_t(rows.size());
      benchmark::DoNotOptimize(rows);
    }
    gParts.bubbles = bubbles;
  }
}

// One plain read of the matched rows on the client API; outside the measured time, the 24 per-month
// plain reads and the one read fetched into maps through the data layer.
void BM_Baseline(benchmark::State& state) {
  const mongo::Document filter = pxqbench::Encoded(Value(RangeMatch()));
  std::vector<mongo::Document> monthly;
  for (int64_t period : Periods()) monthly.push_back(pxqbench::Encoded(Value(MatchOf(period))));
  for (auto _ : state) {
    auto [cur, err] = gStore.Table(kTable).Find(filter);
    if (err) state.SkipWithError(err.Text().c_str());
    const auto all = cur.All().first;
    gParts.matched = int64_t(all.size());
    benchmark::DoNotOptimize(all.size());

    state.PauseTiming();
    auto t = std::chrono::steady_clock::now();
    for (const auto& f : monthly) {
      auto [mc, merr] = gStore.Table(kTable).Find(f);
      if (merr) state.SkipWithError(merr.Text().c_str());
      benchmark::DoNotOptimize(mc.All().first.size());
    }
    gParts.perMonth += Since(t);
    t = std::chrono::steady_clock::now();
    auto [rows, ferr] = appshared::FetchAll(
        gStore.conn->NewQuery()->From(kTable)->Command("pipe", Value(List{Value(M{{"$match", Value(RangeMatch())}})})));
    if (ferr) state.SkipWithError(ferr.Text().c_str());
    benchmark::DoNotOptimize(rows.size());
    gParts.decoded += Since(t);
    ++gParts.runs;
    state.ResumeTiming();
  }
}

void PrintRatio(const pxqbench::RunTimes& times) {
  auto ratio = times.Ratio("BM_Route", "BM_Baseline");
  auto rs = times.Seconds("BM_Route"), bs = times.Seconds("BM_Baseline");
  if (!ratio || !rs || !bs) return;
  const double runs = gParts.runs > 0 ? double(gParts.runs) : 1;
  const double perMonth = gParts.perMonth / runs, decoded = gParts.decoded / runs;
  std::printf("monthly range over two years: route %.1f ms (24 aggregations, %lld bubbles answered), baseline (one "
              "plain read of the %lld matched rows on the client API) %.1f ms, ratio %.2f (target at most 4.00); "
              "floor: the 24 plain reads, one per month, %.1f ms (%.2fx the baseline; the route runs one aggregation "
              "per period); the matched rows fetched whole into maps through the data layer %.1f ms (%.2fx the "
              "baseline); the route beyond the per-month reads, i.e. the store's projection and grouping and the "
              "pipeline's set-up per month: %.1f ms\n",
              *rs * 1e3, (long long)gParts.bubbles, (long long)gParts.matched, *bs * 1e3, *ratio, perMonth * 1e3,
              perMonth / *bs, decoded * 1e3, decoded / *bs, (*rs - perMonth) * 1e3);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Seed();
  std::printf("published rows: %lld\n", (long long)gRows);
  for (int round = 0; round < 3; ++round) {
    benchmark::RegisterBenchmark("BM_Route", BM_Route)->Unit(benchmark::kMillisecond)->Iterations(round == 0 ? 1 : 3);
    benchmark::RegisterBenchmark("BM_Baseline", BM_Baseline)->Unit(benchmark::kMillisecond)->Iterations(round == 0 ? 1 : 3);
  }
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  PrintRatio(times);
  gStore.Close();
  benchmark::Shutdown();
  return 0;
}
