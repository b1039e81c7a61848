// The country analysis's cost for the "country" breakdown over 250 geography records and 200,000
// published metric rows (40 metrics, 12 months, the countries, regions and the whole bank) in the
// embedded store: the rows of one metric and month (the driver read, the geography reads, the month's
// records and the row measures, and the answer written as JSON), next to the baseline of the same run:
// one find of the month's rows of the metric through the client API. Prints the analysis's time over
// the baseline's.
//
// PXQ_BENCH_COUNTRIES sets the number of geography records (default 250), PXQ_BENCH_ROWS the number of
// metric rows (default 200000).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/country_analysis/country_analysis_controller.h"
#include "apps/duv-ev/controllers/base/result_info.h"
#include "common/ratio.h"
#include "common/store_seed.h"
#include "dalven/connection.h"
#include "mongo/session.h"
#include "toolkit/json.h"
#include "toolkit/m.h"

namespace {

using pxqbench::Encoded;
using pxqbench::EnvInt;
using pxqbench::InsertAll;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

constexpr const char* kDatabase = "duvevcountrybench";
const duvev::controllers::CountryAnalysisTables kTables{"tb_5eac000000000000000000b8_2024_BusinessDriverL1",
                                                        "tb_5eac000000000000000000b8_Region",
                                                        "tb_5eac000000000000000000b8_BusinessMetricsData"};
constexpr const char* kMetric = "bm-7";

struct Bench {
  pxqbench::EmbeddedStore store;
  size_t rows = 0;
};

Bench* g = nullptr;

void Setup() {
  g = new Bench;
  g->store.Open("country", kDatabase);

  int64_t countries = EnvInt("PXQ_BENCH_COUNTRIES", 250);
  int64_t rows = EnvInt("PXQ_BENCH_ROWS", 200000);
  std::vector<M> docs;
  for (int64_t c = 0; c < countries; ++c)
    docs.push_back(M{{"_id", Value(toolkit::ObjectId::New())}, {"Major_Region", "Region " + std::to_string(c % 8)},
                     {"Region", "Area " + std::to_string(c % 30)}, {"Country", "Country " + std::to_string(c)},
                     {"CountryCode", "C" + std::to_string(c)}, {"isdeleted", false}});
  InsertAll(g->store.Table(kTables.Regions), docs);
  docs.clear();
  List metrics;
  for (int m = 0; m < 40; ++m)
    metrics.push_back(Value(M{{"id", "bm-" + std::to_string(m)}, {"valuetype", m % 2}, {"DataPoint", "Metric"}}));
  InsertAll(g->store.Table(kTables.Drivers), {M{{"_id", 1}, {"businessmetric", Value(metrics)}}});
  // Rows cycle over metric, month and geography (countries, then the regions, then the whole bank).
  const int64_t geographies = countries + 8 + 1;
  for (int64_t r = 0; r < rows; ++r) {
    int64_t geo = r % geographies, rest = r / geographies;
    int metric = static_cast<int>(rest % 40), month = static_cast<int>(rest / 40 % 12) + 1;
    std::string code = geo < countries ? "C" + std::to_string(geo)
                       : geo < countries + 8 ? "Region " + std::to_string(geo - countries)
                                             : std::string("GLOBAL");
    std::string country = geo < countries ? "Country " + std::to_string(geo) : std::string();
    docs.push_back(M{{"_id", Value(toolkit::ObjectId::New())}, {"bmid", "bm-" + std::to_string(metric)},
                     {"period", Value(toolkit::Time::Date(2024, month, 1))}, {"countrycode", code},
                     {"country", country}, {"target", 100.0 + geo}, {"actualytd", 50.0 + r % 97},
                     {"remainingbudget", 10.0}, {"remainingbudgetopposite", 2.0}, {"rag", "green"},
                     {"businessmetric", "Metric " + std::to_string(metric)}, {"year", 2024}});
  }
  g->rows = docs.size();
  InsertAll(g->store.Table(kTables.Data), docs);
}

size_t Written(const List& rows) {
  duvev::controllers::ResultInfo r;
  r.Data = Value(rows);
  return toolkit::Jsonify(Value(r)).size();
}

void BM_ClientFind(benchmark::State& state) {
  mongo::Database db = g->store.raw.DB(kDatabase);
  mongo::Document filter = Encoded(Value(M{{"period", Value(toolkit::Time::Date(2024, 3, 1))}, {"bmid", kMetric}}));
  for (auto _ : state) {
    auto [cur, err] = db.C(kTables.Data).Find(filter);
    if (err) state.SkipWithError(err.Text().c_str());
    auto [rows, aerr] = cur.All();
    if (aerr) state.SkipWithError(aerr.Text().c_str());
    benchmark::DoNotOptimize(rows.data());
  }
}

void BM_CountryBreakdown(benchmark::State& state) {
  size_t n = 0;
  for (auto _ : state) {
    auto [rows, err] = duvev::controllers::CountryAnalysisRows(g->store.conn, kTables, kMetric, "country", "March-2024");
    if (err) state.SkipWithError(err.Text().c_str());
    n = rows.size();
    benchmark::DoNotOptimize(Written(rows));
  }
  state.counters["rows"] = double(n);
}

}  // namespace

BENCHMARK(BM_ClientFind)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_CountryBreakdown)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Setup();
  std::printf("Country analysis over %s geography records and %zu metric rows\n",
              std::to_string(EnvInt("PXQ_BENCH_COUNTRIES", 250)).c_str(), g->rows);
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  std::printf("\ncountry breakdown / one client-API find of the month's rows of the metric (target 2 or less)\n");
  if (auto r = times.Ratio("BM_CountryBreakdown", "BM_ClientFind")) std::printf("  country breakdown  %6.2fx\n", *r);
  g->store.Close();
  delete g;
  return 0;
}
