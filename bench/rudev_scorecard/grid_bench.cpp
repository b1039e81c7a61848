// rud-ev's scorecard grid engine (StagingAreaController::ProcessData) on an embedded store of 300 key
// metrics in 10 categories, 60 countries in three major regions and one FX over two years: per metric the
// twenty periods of both years for the whole bank and each major region, and for each country the last
// month, the year to date and the full year of the year shown, 102,000 value rows in all. Each view (the
// whole bank, the major region "AME", the country "Country 7") is set beside its baseline measured in the
// same run and interleaved with it: the two value reads of the view (total rows of both years, detail
// rows of the year) made straight on the client API. Beside each ratio it prints the floor's parts: the
// two master reads, the two value reads on the client API, and the same two reads decoded into records
// through the data layer as the engine reads them; the rest of the engine's time is its own work on the
// two levels and the metric fields.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "apps/rud-ev/controllers/stagingarea/staging_area_controller.h"
#include "apps/rud-ev/models/record_save.h"
#include "apps/rud-ev/models/scorecard.h"
#include "apps/shared/store_reads.h"
#include "common/ratio.h"
#include "common/store_seed.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace {

using rudev::controllers::StagingAreaController;
using toolkit::M;
using toolkit::Value;

constexpr int kYear = 2150;
constexpr int kCategories = 10;
constexpr int kMetricsPerCategory = 30;
constexpr int kCountries = 60;
const char* const kFx = "constant";
const char* const kMajorRegions[] = {"GCNA ex CF", "ASA ex THPH", "AME"};

pxqbench::EmbeddedStore gStore;
size_t gRows = 0;

void Seed() {
  gStore.Open("rudevscorecard", "rudevscorecardbench");
  const auto& conn = gStore.conn;
  std::vector<std::string> codes;
  for (int c = 0; c < kCountries; ++c) {
    rudev::RegionModel r = rudev::NewRegion();
    r.Major_Region = kMajorRegions[c % 3];
    r.Region = kMajorRegions[c % 3];
    r.Country = "Country " + std::to_string(c);
    r.CountryCode = "K" + std::to_string(c);
    r.IsTop = c < 15;
    if (auto err = rudev::SaveRecord(conn, r)) pxqbench::Fail(err.Text());
    codes.push_back(r.CountryCode);
  }
  std::vector<mongo::Document> docs;
  const auto flush = [&](bool force) {
    if (docs.empty() || (!force && docs.size() < 5000)) return;
    if (auto err = gStore.Table("BusinessMetricsData").InsertMany(docs).second) pxqbench::Fail(err.Text());
    gRows += docs.size();
    docs.clear();
  };
  const auto add = [&](const std::string& bm, const std::string& code, int year, int period, double v) {
    rudev::BusinessMetricsDataModel row = rudev::NewBusinessMetricsDataModel();
    row.BMId = bm;
    row.CountryCode = row.Country = row.Region = row.MajorRegion = code;
    row.FX = kFx;
    row.Year = year;
    row.Month = period;
    row.ShortPeriodNumber = int64_t(year) * 100 + period;
    row.KeyId = bm + "|" + code + "|" + std::to_string(row.ShortPeriodNumber) + "|CONSTANT";
    row.Actual = v;
    row.Budget = v * 0.9;
    row.Forecast = v * 1.1;
    docs.push_back(pxqbench::Encoded(Value(&row)));
    flush(false);
  };
  int n = 0;
  for (int c = 0; c < kCategories; ++c) {
    rudev::BusinessDriverL1Model category;
    category.Id = 100 + c;
    category.Name = "Category " + std::to_string(c);
    std::vector<rudev::BusinessMetric> metrics;
    for (int i = 0; i < kMetricsPerCategory; ++i, ++n) {
      rudev::BusinessMetric m;
      m.Id = "BM" + std::to_string(n + 1);
      m.ValueType = n % 2;
      m.Type = m.MetricType = "period";
      metrics.push_back(m);
      for (int year : {kYear - 1, kYear})
        for (int p = 1; p <= 20; ++p) {
          add(m.Id, "GLOBAL", year, p, 100 + p + n);
          for (const char* region : kMajorRegions) add(m.Id, region, year, p, 30 + p + n);
        }
      for (const auto& code : codes)
        for (int p : {12, 17, 18}) add(m.Id, code, kYear, p, 5 + p + n);
    }
    category.BusinessMetric = metrics;
    if (auto err = rudev::SaveRecord(conn, category)) pxqbench::Fail(err.Text());
  }
  flush(true);
}

// One view: the arguments of the engine and the filters of its two value reads.
struct View {
  const char* name;
  std::string majorRegion, country;
  M totals, details;                            // on the client API
  dalven::FilterPtr totalsWhere, detailsWhere;  // the same through the data layer
};

dalven::FilterPtr Years() { return dalven::In("year", int64_t(kYear), int64_t(kYear - 1)); }

M TotalsFilter(const Value& codes) {
  return M{{"fx", kFx}, {"year", M{{"$in", toolkit::List{int64_t(kYear), int64_t(kYear - 1)}}}}, {"countrycode", codes}};
}

const std::vector<View>& Views() {
  static const std::vector<View> views = {
      {"global", "GLOBAL", "GLOBAL", TotalsFilter("GLOBAL"),
       M{{"fx", kFx}, {"year", int64_t(kYear)}, {"countrycode", M{{"$in", toolkit::List{"GCNA ex CF", "ASA ex THPH", "AME"}}}}},
       dalven::And(dalven::Eq("fx", kFx), Years(), dalven::Eq("countrycode", "GLOBAL")),
       dalven::And(dalven::Eq("fx", kFx), dalven::Eq("year", int64_t(kYear)),
                   dalven::In("countrycode", "GCNA ex CF", "ASA ex THPH", "AME"))},
      {"region", "AME", "GLOBAL", TotalsFilter("AME"), M{{"fx", kFx}, {"year", int64_t(kYear)}},
       dalven::And(dalven::Eq("fx", kFx), Years(), dalven::Eq("countrycode", "AME")),
       dalven::And(dalven::Eq("fx", kFx), dalven::Eq("year", int64_t(kYear)))},
      {"country", "ASA ex THPH", "Country 7", TotalsFilter(M{{"$in", toolkit::List{"K7"}}}),
       M{{"fx", kFx}, {"year", int64_t(kYear)}},
       dalven::And(dalven::Eq("fx", kFx), Years(), dalven::In("countrycode", "K7")),
       dalven::And(dalven::Eq("fx", kFx), dalven::Eq("year", int64_t(kYear)))},
  };
  return views;
}

double Since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The floor's parts of one view, summed over the baseline's iterations, in seconds.
struct Parts {
  double masters = 0, raw = 0, decoded = 0;
  int64_t runs = 0;
};
Parts gParts[3];

void RunEngine(benchmark::State& state, int v) {
  const View& view = Views()[v];
  for (auto _ : state) {
    auto r = StagingAreaController::ProcessData(gStore.conn, false, kFx, view.majorRegion, view.country,
                                                std::to_string(kYear), "");
    if (r.Err || r.Categories.size() != size_t(kCategories)) state.SkipWithError("the engine failed");
    benchmark::DoNotOptimize(r);
  }
}

// The two value reads on the client API; the masters and the decoded reads are timed beside them,
// outside the measured time.
void RunBaseline(benchmark::State& state, int v) {
  const View& view = Views()[v];
  const auto data = gStore.Table("BusinessMetricsData");
  const mongo::Document totals = pxqbench::Encoded(Value(view.totals));
  const mongo::Document details = pxqbench::Encoded(Value(view.details));
  Parts& p = gParts[v];
  for (auto _ : state) {
    size_t n = 0;
    auto t = std::chrono::steady_clock::now();
    for (const auto* filter : {&totals, &details}) {
      auto [cur, err] = data.Find(*filter);
      if (err) state.SkipWithError(err.Text().c_str());
      n += cur.All().first.size();
    }
    p.raw += Since(t);
    benchmark::DoNotOptimize(n);

    state.PauseTiming();
    t = std::chrono::steady_clock::now();
    for (const char* table : {"BusinessDriverL1", "Region"}) {
      auto [cur, err] = gStore.Table(table).Find(mongo::Document());
      if (err) state.SkipWithError(err.Text().c_str());
      benchmark::DoNotOptimize(cur.All().first.size());
    }
    p.masters += Since(t);
    t = std::chrono::steady_clock::now();
    for (const auto& where : {view.totalsWhere, view.detailsWhere}) {
      std::vector<rudev::BusinessMetricsDataModel> rows;
      auto q = gStore.conn->NewQuery()->From("BusinessMetricsData")->Where(where);
      if (auto err = appshared::ReadAllInParallel(q, &rows)) state.SkipWithError(err.Text().c_str());
      benchmark::DoNotOptimize(rows.size());
    }
    p.decoded += Since(t);
    ++p.runs;
    state.ResumeTiming();
  }
}

void PrintRatio(const pxqbench::RunTimes& times, int v) {
  const std::string engine = std::string("BM_Engine_") + Views()[v].name;
  const std::string base = std::string("BM_Baseline_") + Views()[v].name;
  auto r = times.Ratio(engine, base);
  auto es = times.Seconds(engine), bs = times.Seconds(base);
  if (!r || !es || !bs) return;
  const Parts& p = gParts[v];
  const double runs = p.runs > 0 ? double(p.runs) : 1;
  const double masters = p.masters / runs, decoded = p.decoded / runs;
  std::printf("%s view: engine %.1f ms, baseline (two value reads on the client API) %.1f ms, ratio %.2f (target at "
              "most 3.00); floor: master reads %.2f ms, value reads decoded into records %.1f ms (%.2fx the "
              "baseline); the engine's own work on the levels and fields: %.1f ms\n",
              Views()[v].name, *es * 1e3, *bs * 1e3, *r, masters * 1e3, decoded * 1e3, decoded / *bs,
              (*es - masters - decoded) * 1e3);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Seed();
  std::printf("value rows: %zu\n", gRows);
  for (int round = 0; round < 3; ++round)
    for (int v = 0; v < 3; ++v) {
      const std::string name = Views()[v].name;
      benchmark::RegisterBenchmark(("BM_Engine_" + name).c_str(), [v](benchmark::State& s) { RunEngine(s, v); })
          ->Unit(benchmark::kMillisecond)
          ->Iterations(round == 0 ? 1 : 3);
      benchmark::RegisterBenchmark(("BM_Baseline_" + name).c_str(), [v](benchmark::State& s) { RunBaseline(s, v); })
          ->Unit(benchmark::kMillisecond)
          ->Iterations(round == 0 ? 1 : 3);
    }
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  for (int v = 0; v < 3; ++v) PrintRatio(times, v);
  gStore.Close();
  benchmark::Shutdown();
  return 0;
}
