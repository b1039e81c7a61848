// web-cb's scorecard grid of a year of 10 categories x 10 key metrics over 24 months of published rows
// for the whole bank, 3 major regions and 40 countries, over loopback HTTP through the whole route, in
// the global view and in a country view. Each is set beside its floor measured in the same run and
// interleaved with it: the finds the route must make on the client API, one after the other (the
// category read and, per metric, the value rows of each geography the view shows by the indexed
// fields, and the first row of each column at the chosen month), with the parts of the floor printed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "apps/web-cb/models/masters.h"
#include "apps/web-cb/models/scorecard.h"
#include "common/ratio.h"
#include "common/store_seed.h"
#include "webcb_scorecard/scorecard_seed.h"
#include "mongo/session.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"
#include "webcb_controllers/fixture.h"

namespace {

using toolkit::M;
using toolkit::Value;

constexpr int kYear = 2024;
constexpr int kCategories = 10;
constexpr int kMetricsPerCategory = 10;
constexpr int kMonths = 24;  // January of the year before to December of the year
constexpr int kCountries = 40;

struct Server : webcb_controllers_test::ServerTest {
  void TestBody() override {}
  using ServerTest::base_;
  using ServerTest::Login;
  using ServerTest::Post;
  using ServerTest::SetUpTestSuite;
  using ServerTest::Shutdown;
};

webcb_controllers_test::Browser gBrowser;
mongo::Session gSession;
std::string gDatabase;
std::vector<std::string> gMetricIds;
const std::string kCountry = "Country 7";  // in ASA
const std::string kCountryRegion = "ASA";

toolkit::Time MonthAt(int i) { return toolkit::Time::Date(kYear - 1, 1 + i, 1); }

mongo::Document Doc(const M& m) { return pxqbench::Encoded(Value(m)); }

void Seed() {
  Server::SetUpTestSuite();
  const auto info = Server::base_->Ctx->Connection->Info();
  gDatabase = info->Database;
  gSession = pxqbench::OpenSession(info->Host);
  const auto db = gSession.DB(gDatabase);
  const webcb_scorecard_bench::ScorecardShape shape{kYear, kCategories, kMetricsPerCategory, kMonths, kCountries, false};
  const auto seeded = webcb_scorecard_bench::SeedScorecard(db, shape, [](webcb::BusinessMetricsDataModel& d, int month, int j) {
    d.ActualYTD = 10 * month + j;
    d.Budget = 100;
    d.Target = 200;
    d.Baseline = 50;
    d.RAG = "green";
    d.UpdatedDate = toolkit::Time::Date(kYear + 1, 1, 1);
  });
  gMetricIds = seeded.metricIds;
  gBrowser = Server::Login("ann");
}

std::string Body(const std::string& region, const std::string& country) {
  return toolkit::Jsonify(Value(M{{"Region", region}, {"Country", country}, {"SCYear", int64_t(kYear)}}));
}

void RunGrid(benchmark::State& state, const std::string& body) {
  for (auto _ : state) {
    auto a = Server::Post(gBrowser, "/web-cb/scorecard/getdata", body);
    if (!a.json.IsMap() || a.json.AsM().Get("IsError").Bool() || a.json.AsM().Get("Data").Len() != kCategories)
      state.SkipWithError("the grid failed");
  }
}

// The floor's parts, summed over every iteration of the floor benchmarks, in seconds.
struct Parts {
  double categories = 0, valueRows = 0, entries = 0;
  int64_t runs = 0;
};
Parts gGlobalParts, gCountryParts;

double Since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// One view's finds: the categories, then per metric the value rows of each geography (with the
// major-region condition the route adds), and the first row of each column at the last month.
void RunFloor(benchmark::State& state, const std::vector<std::vector<std::string>>& geographies,
              const std::vector<std::string>& columns, Parts* parts) {
  const auto db = gSession.DB(gDatabase);
  const auto data = db.C("BusinessMetricsData");
  mongo::FindOptions ordered;
  ordered.sort = Doc(M{{"period", 1}});
  mongo::FindOptions first;
  first.limit = 1;
  const Value last(MonthAt(kMonths - 1));
  for (auto _ : state) {
    size_t n = 0;
    auto t = std::chrono::steady_clock::now();
    {
      auto [cur, err] = db.C("cb_" + std::to_string(kYear) + "_BusinessDriverL1").Find(mongo::Document());
      if (err) state.SkipWithError(err.Text().c_str());
      n += cur.All().first.size();
    }
    parts->categories += Since(t);
    for (const auto& id : gMetricIds) {
      t = std::chrono::steady_clock::now();
      for (const auto& g : geographies) {
        M filter{{"bmid", id}, {"country", g[0]}, {"actualytd", M{{"$ne", 130895111188.0}}}};
        if (g.size() > 1) filter.Set("majorregion", g[1]);
        auto [cur, err] = data.Find(Doc(filter), ordered);
        n += cur.All().first.size();
      }
      parts->valueRows += Since(t);
      t = std::chrono::steady_clock::now();
      for (const auto& name : columns) {
        auto [doc, err] = data.FindOne(Doc(M{{"bmid", id}, {"country", name}, {"period", last}}), first);
        n += doc ? 1 : 0;
      }
      parts->entries += Since(t);
    }
    ++parts->runs;
    benchmark::DoNotOptimize(n);
  }
}

const std::string gGlobalBody = Body("", "");
const std::string gCountryBody = Body(kCountryRegion, kCountry);

void BM_GridGlobal(benchmark::State& state) { RunGrid(state, gGlobalBody); }
void BM_FloorGlobal(benchmark::State& state) {
  RunFloor(state, {{"GLOBAL", "GLOBAL"}}, {"GCNA", "ASA", "AME"}, &gGlobalParts);
}
void BM_GridCountry(benchmark::State& state) { RunGrid(state, gCountryBody); }
void BM_FloorCountry(benchmark::State& state) {
  RunFloor(state, {{"GLOBAL"}, {kCountry}}, {kCountryRegion, kCountry}, &gCountryParts);
}

void PrintRatio(const pxqbench::RunTimes& times, const char* grid, const char* floor, const Parts& p,
                const char* what) {
  auto r = times.Ratio(grid, floor);
  auto gs = times.Seconds(grid), fs = times.Seconds(floor);
  if (!r || !gs || !fs) return;
  const double runs = p.runs > 0 ? double(p.runs) : 1;
  std::printf("%s: grid %.1f ms, floor %.1f ms (categories %.2f ms, value rows %.1f ms, column rows %.1f ms), "
              "ratio %.2f (target at most 3.00)\n",
              what, *gs * 1e3, *fs * 1e3, p.categories / runs * 1e3, p.valueRows / runs * 1e3,
              p.entries / runs * 1e3, *r);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Seed();
  // Warm both sides once, then interleave them.
  benchmark::RegisterBenchmark("BM_GridGlobal", BM_GridGlobal)->Unit(benchmark::kMillisecond)->Iterations(1);
  benchmark::RegisterBenchmark("BM_FloorGlobal", BM_FloorGlobal)->Unit(benchmark::kMillisecond)->Iterations(1);
  for (int round = 0; round < 3; ++round) {
    benchmark::RegisterBenchmark("BM_GridGlobal", BM_GridGlobal)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("BM_FloorGlobal", BM_FloorGlobal)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("BM_GridCountry", BM_GridCountry)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("BM_FloorCountry", BM_FloorCountry)->Unit(benchmark::kMillisecond)->Iterations(3);
  }
  pxqbench::RunTimes times;
  gGlobalParts = gCountryParts = Parts();
  benchmark::RunSpecifiedBenchmarks(&times);
  PrintRatio(times, "BM_GridGlobal", "BM_FloorGlobal", gGlobalParts, "global view");
  PrintRatio(times, "BM_GridCountry", "BM_FloorCountry", gCountryParts, "country view");
  Server::Shutdown();
  benchmark::Shutdown();
  return 0;
}
