// rud-ev's country snapshot finance grid (CountrySnapshotController::ProcessData, built by
// countrysnapshot::BuildFinanceGrid) on an embedded store of 300 metrics in 10 categories, 60 countries in
// the three major regions "GCNA ex CF", "ASA" and "AME" and one FX over two years: per metric the twenty
// periods of both years for the whole bank ("GLOBAL"), and for each country the last month, the year to
// date and the full year of the year shown and the year to date and the full year of the year before;
// 100,000 value rows in all (RUDEV_FINANCE_ROWS). Each mode (GLOBAL, the major region "ASA", the country
// "Country 7") is set beside its baseline measured in the same run and interleaved with it: the route's
// four reads (the categories, the region master, the first-level and the second-level value rows of both
// years) made straight on the client API. Beside each ratio it prints the floor's parts: the two master
// reads and the two value reads on the client API, and the same four reads decoded into records through
// the data layer as the route reads them (the value rows on several threads); the rest of the route's
// time is its own work: the first-level sums, the second-level maps with their twenty zero periods of both
// years per metric and code, and the metric fields and variances.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "apps/rud-ev/controllers/countrysnapshot/finance_snapshot.h"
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

using toolkit::List;
using toolkit::M;
using toolkit::Value;

constexpr int kYear = 2150;
constexpr int kCategories = 10;
constexpr int kMetricsPerCategory = 30;
constexpr int kCountries = 60;
const char* const kFx = "constant";
const char* const kValues = "BusinessMetricsData";
const char* const kMajorRegions[] = {"GCNA ex CF", "ASA", "AME"};

pxqbench::EmbeddedStore gStore;
size_t gRows = 0;
std::vector<std::string> gCodes[3];  // the country codes of each major region
std::vector<std::string> gAllCodes;

std::string CodeOf(int c) { return "K" + std::to_string(c); }

void Seed() {
  gStore.Open("rudevfinance", "rudevfinancebench");
  const auto& conn = gStore.conn;
  const size_t wanted = size_t(pxqbench::EnvInt("RUDEV_FINANCE_ROWS", 100000));
  for (int c = 0; c < kCountries; ++c) {
    rudev::RegionModel r = rudev::NewRegion();
    r.Major_Region = kMajorRegions[c % 3];
    r.Region = std::string(kMajorRegions[c % 3]) + " region";
    r.Country = "Country " + std::to_string(c);
    r.CountryCode = CodeOf(c);
    r.IsTop = c < 9;  // three top countries in each major region
    if (auto err = rudev::SaveRecord(conn, r)) pxqbench::Fail(err.Text());
    gCodes[c % 3].push_back(r.CountryCode);
    gAllCodes.push_back(r.CountryCode);
  }
  std::vector<mongo::Document> docs;
  size_t made = 0;
  const auto flush = [&](bool force) {
    if (docs.empty() || (!force && docs.size() < 5000)) return;
    if (auto err = gStore.Table(kValues).InsertMany(docs).second) pxqbench::Fail(err.Text());
    gRows += docs.size();
    docs.clear();
  };
  const auto add = [&](const std::string& bm, const std::string& code, int year, int period, double v) {
    if (made >= wanted) return;
    ++made;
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
  std::vector<std::string> metricIds;
  for (int c = 0; c < kCategories; ++c) {
    rudev::BusinessDriverL1Model category;
    category.Id = 100 + c;
    category.Name = "Category " + std::to_string(c);
    std::vector<rudev::BusinessMetric> metrics;
    for (int i = 0; i < kMetricsPerCategory; ++i, ++n) {
      rudev::BusinessMetric m;
      m.Id = "BM" + std::to_string(n + 1);
      m.DataPoint = "Metric " + std::to_string(n + 1);
      m.ValueType = n % 2;
      metrics.push_back(m);
      metricIds.push_back(m.Id);
    }
    category.BusinessMetric = metrics;
    if (auto err = rudev::SaveRecord(conn, category)) pxqbench::Fail(err.Text());
  }
  // The whole bank's rows first, then the countries' of the year shown, then those of the year before
  // (cut first when fewer rows are asked for).
  for (size_t m = 0; m < metricIds.size(); ++m)
    for (int year : {kYear - 1, kYear})
      for (int p = 1; p <= 20; ++p) add(metricIds[m], "GLOBAL", year, p, 100 + p + double(m));
  for (size_t m = 0; m < metricIds.size(); ++m)
    for (const auto& code : gAllCodes)
      for (int p : {12, 17, 18}) add(metricIds[m], code, kYear, p, 5 + p + double(m));
  for (size_t m = 0; m < metricIds.size(); ++m)
    for (const auto& code : gAllCodes)
      for (int p : {17, 18}) add(metricIds[m], code, kYear - 1, p, 4 + p + double(m));
  flush(true);
}

List Texts(const std::vector<std::string>& texts) {
  List l;
  for (const auto& t : texts) l.emplace_back(t);
  return l;
}

// One mode: the route's arguments and the filters of its two value reads on the client API (the route
// builds the same ones through the data layer).
struct Mode {
  const char* name;
  std::string majorRegion, country;
  M totals, details;
  dalven::FilterPtr totalsWhere, detailsWhere;
};

const std::vector<Mode>& Modes() {
  static const std::vector<Mode> modes = [] {
    const M years{{"$in", List{int64_t(kYear), int64_t(kYear - 1)}}};
    const auto both = [] { return dalven::In("year", int64_t(kYear), int64_t(kYear - 1)); };
    const M all{{"fx", kFx}, {"year", years}};
    const dalven::FilterPtr allWhere = dalven::And(dalven::Eq("fx", kFx), both());
    return std::vector<Mode>{
        {"global", "GLOBAL", "GLOBAL", M{{"fx", kFx}, {"year", years}, {"countrycode", "GLOBAL"}},
         M{{"fx", kFx}, {"year", years}, {"countrycode", M{{"$in", Texts(gAllCodes)}}}},
         dalven::And(dalven::Eq("fx", kFx), both(), dalven::Eq("countrycode", "GLOBAL")),
         dalven::And(dalven::Eq("fx", kFx), both(), dalven::InList("countrycode", Texts(gAllCodes)))},
        {"region", "ASA", "GLOBAL", M{{"fx", kFx}, {"year", years}, {"countrycode", M{{"$in", Texts(gCodes[1])}}}}, all,
         dalven::And(dalven::Eq("fx", kFx), both(), dalven::InList("countrycode", Texts(gCodes[1]))), allWhere},
        {"country", "GLOBAL", "Country 7", M{{"fx", kFx}, {"year", years}, {"countrycode", CodeOf(7)}}, all,
         dalven::And(dalven::Eq("fx", kFx), both(), dalven::Eq("countrycode", CodeOf(7))), allWhere},
    };
  }();
  return modes;
}

double Since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The floor's parts of one mode, summed over the baseline's iterations, in seconds.
struct Parts {
  double masters = 0, values = 0, decoded = 0;
  int64_t runs = 0, totals = 0, details = 0;
};
Parts gParts[3];

void RunRoute(benchmark::State& state, int m) {
  const Mode& mode = Modes()[m];
  for (auto _ : state) {
    auto grid = rudev::controllers::countrysnapshot::BuildFinanceGrid(gStore.conn, false, kFx, mode.majorRegion,
                                                                      mode.country, std::to_string(kYear));
    if (grid.Err || grid.Drivers.size() != size_t(kCategories)) state.SkipWithError("the route failed");
    benchmark::DoNotOptimize(grid);
  }
}

// The four reads on the client API; the same reads decoded into records through the data layer are
// timed beside them, outside the measured time.
void RunBaseline(benchmark::State& state, int m) {
  const Mode& mode = Modes()[m];
  const auto values = gStore.Table(kValues);
  const mongo::Document totals = pxqbench::Encoded(Value(mode.totals));
  const mongo::Document details = pxqbench::Encoded(Value(mode.details));
  Parts& p = gParts[m];
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    size_t n = 0;
    for (const char* table : {"BusinessDriverL1", "Region"}) {
      auto [cur, err] = gStore.Table(table).Find(mongo::Document());
      if (err) state.SkipWithError(err.Text().c_str());
      n += cur.All().first.size();
    }
    p.masters += Since(t);
    t = std::chrono::steady_clock::now();
    size_t counts[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
      auto [cur, err] = values.Find(i == 0 ? totals : details);
      if (err) state.SkipWithError(err.Text().c_str());
      counts[i] = cur.All().first.size();
    }
    p.values += Since(t);
    p.totals = int64_t(counts[0]);
    p.details = int64_t(counts[1]);
    benchmark::DoNotOptimize(n + counts[0] + counts[1]);

    state.PauseTiming();
    t = std::chrono::steady_clock::now();
    std::vector<rudev::BusinessDriverL1Model> drivers;
    std::vector<rudev::RegionModel> regions;
    if (auto err = appshared::ReadAll(gStore.conn->NewQuery()->From("BusinessDriverL1"), &drivers))
      state.SkipWithError(err.Text().c_str());
    if (auto err = appshared::ReadAll(gStore.conn->NewQuery()->From("Region"), &regions))
      state.SkipWithError(err.Text().c_str());
    for (const auto& where : {mode.totalsWhere, mode.detailsWhere}) {
      std::vector<rudev::BusinessMetricsDataModel> rows;
      if (auto err = appshared::ReadAllInParallel(gStore.conn->NewQuery()->From(kValues)->Where(where), &rows))
        state.SkipWithError(err.Text().c_str());
      benchmark::DoNotOptimize(rows.size());
    }
    p.decoded += Since(t);
    ++p.runs;
    state.ResumeTiming();
  }
}

void PrintRatio(const pxqbench::RunTimes& times, int m) {
  const std::string route = std::string("BM_ProcessData_") + Modes()[m].name;
  const std::string base = std::string("BM_Baseline_") + Modes()[m].name;
  auto r = times.Ratio(route, base);
  auto cpu = times.CpuRatio(route, base);
  auto rs = times.Seconds(route), bs = times.Seconds(base);
  if (!r || !rs || !bs) return;
  const Parts& p = gParts[m];
  const double runs = p.runs > 0 ? double(p.runs) : 1;
  const double masters = p.masters / runs, values = p.values / runs, decoded = p.decoded / runs;
  std::printf("%s mode: ProcessData %.1f ms, baseline (its four reads on the client API: %lld first-level and %lld "
              "second-level rows) %.1f ms, ratio %.2f (CPU %.2f; target at most 3.00); floor: master reads %.2f ms and "
              "value reads %.1f ms on the client API, the four reads decoded into records through the data layer "
              "%.1f ms (%.2fx the baseline); the route's own work on the two levels, the zero periods and the metric "
              "fields: %.1f ms\n",
              Modes()[m].name, *rs * 1e3, (long long)p.totals, (long long)p.details, *bs * 1e3, *r, cpu ? *cpu : 0.0,
              masters * 1e3, values * 1e3, decoded * 1e3, decoded / *bs, (*rs - decoded) * 1e3);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Seed();
  std::printf("value rows: %zu\n", gRows);
  for (int round = 0; round < 3; ++round)
    for (int m = 0; m < 3; ++m) {
      const std::string name = Modes()[m].name;
      benchmark::RegisterBenchmark(("BM_ProcessData_" + name).c_str(), [m](benchmark::State& s) { RunRoute(s, m); })
          ->Unit(benchmark::kMillisecond)
          ->Iterations(round == 0 ? 1 : 3);
      benchmark::RegisterBenchmark(("BM_Baseline_" + name).c_str(), [m](benchmark::State& s) { RunBaseline(s, m); })
          ->Unit(benchmark::kMillisecond)
          ->Iterations(round == 0 ? 1 : 3);
    }
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  for (int m = 0; m < 3; ++m) PrintRatio(times, m);
  gStore.Close();
  benchmark::Shutdown();
  return 0;
}
