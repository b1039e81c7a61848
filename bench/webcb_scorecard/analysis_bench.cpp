// web-cb's scorecard analyses over loopback HTTP through the whole route: the metrics ranking of a year
// of 10 categories x 10 key metrics, and the scorecard-analysis answer (the country analysis of a month
// and the full-year ranking) of one key metric, over 43 geographies (the whole bank, 3 major regions and
// 39 countries) and 24 months of value rows in two years. Each is set beside its floor measured in the
// same run and interleaved with it: the finds the route must make on the client API, one after the
// other, with the parts of the floor printed.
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

// Seeds one store, then times two routes of the web server against the raw finds that answer the
// same questions. main runs Seed first, which fills the globals below that the benchmarks read:
// browser, session, database name, metric ids and country names. The route benchmarks post JSON
// and check the shape of the answer, while the floor benchmarks query the store through a session
// of their own and add up seconds per part. PrintRatios joins both at the end, so it has to run
// after the benchmarks and before nothing is left to report.
constexpr int kYear = 2024;
constexpr int kCategories = 10;
constexpr int kMetricsPerCategory = 10;
constexpr int kMonths = 24;  // January of the year before to December of the year
constexpr int kCountries = 39;
// The seed numbers metrics as category index * 10 + metric index + 1, so BM15 is the fifth metric
// of the second category (1 * 10 + 4 + 1). It exists only while the shape yields at least 15
// metrics.
const std::string kMetric = "BM15";
// BM_AnalysisFloor spells this month out again as June of kYear and of the year before; change
// them together, or route and floor read different months.
const std::string kPeriod = "20240601";

// The using lines make the fixture's members public here, so the free functions below can reach
// them through Server:: without an instance.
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
std::vector<std::string> gCountryNames;

// Counts months from January of the year before: 0 is January 2023, 11 December 2023 and 23
// December 2024, the month number running past 12 into the next year.
toolkit::Time MonthAt(int i) { return toolkit::Time::Date(kYear - 1, 1 + i, 1); }
std::string CategoryTable() { return "cb_" + std::to_string(kYear) + "_BusinessDriverL1"; }

mongo::Document Doc(const M& m) { return pxqbench::Encoded(Value(m)); }

// The order matters: the fixture must be up before its connection info can be read, and the
// session must be open before the rows can be written.
void Seed() {
  Server::SetUpTestSuite();
  const auto info = Server::base_->Ctx->Connection->Info();
  gDatabase = info->Database;
  gSession = pxqbench::OpenSession(info->Host);
  const auto db = gSession.DB(gDatabase);
  // The last flag adds the three major regions to the region master, giving 42 rows there, while
  // countryNames still holds just the 39 countries.
  const webcb_scorecard_bench::ScorecardShape shape{kYear, kCategories, kMetricsPerCategory, kMonths, kCountries, true};
  const auto seeded = webcb_scorecard_bench::SeedScorecard(db, shape, [](webcb::BusinessMetricsDataModel& d, int month, int j) {
    // Makes each month and metric differ: month 23 of the fifth metric (j = 4) gets 10 * 23 + 4 =
    // 234.
    d.ActualYTD = 10 * month + j;
    d.Budget = 100;
    d.Target = 200;
    d.RemainingBudget = 20;
    d.RAG = "green";
  });
  gMetricIds = seeded.metricIds;
  gCountryNames = seeded.countryNames;
  gBrowser = Server::Login("ann");
}

bool Answered(const webcb_controllers_test::Answer& a) { return a.json.IsMap() && !a.json.AsM().Get("IsError").Bool(); }

const std::string gRankingBody = toolkit::Jsonify(Value(M{{"SCYear", int64_t(kYear)}}));
// Built during static initialisation from kMetric and kPeriod, so those must stay defined above it
// in this file.
const std::string gAnalysisBody = toolkit::Jsonify(Value(
    M{{"BusinessMetrics", kMetric}, {"Region", "ASA"}, {"Country", "Country 1"}, {"Period", kPeriod}, {"SCYear", int64_t(kYear)}}));

void BM_MetricsRanking(benchmark::State& state) {
  for (auto _ : state) {
    auto a = Server::Post(gBrowser, "/web-cb/scorecardanalysis/getmetricsrankingdata", gRankingBody);
    if (!Answered(a) || a.json.AsM().Get("Data").Len() != gMetricIds.size()) state.SkipWithError("the ranking failed");
  }
}

void BM_Analysis(benchmark::State& state) {
  for (auto _ : state) {
    auto a = Server::Post(gBrowser, "/web-cb/scorecardanalysis/getdata", gAnalysisBody);
    // Answered comes first because the later tests read the answer as a map. One CountryAnalysis
    // entry per seeded country is expected, 39 in all.
    if (!Answered(a) || !a.json.AsM().Get("Data").AsM().Get("FullYearRanking").IsList() ||
        a.json.AsM().Get("Data").AsM().Get("CountryAnalysis").Len() != size_t(kCountries))
      state.SkipWithError("the analysis failed");
  }
}

// The floor's parts, summed over every iteration of the floor benchmarks, in seconds.
struct RankingParts {
  // The warm-up iteration counts here too: with the registrations in main, runs ends at 1 + 3 * 3
  // = 10, and the printed parts are averages over those.
  double categories = 0, reference = 0, thisYear = 0, lastYear = 0;
  int64_t runs = 0;
} gRankingParts;
struct AnalysisParts {
  double setup = 0, months = 0, years = 0;
  int64_t runs = 0;
} gAnalysisParts;

double Since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Leaves the 39 country rows of the 43 a metric has in a month. The three region exclusions sit in
// an $and list because a map can hold the key "country" only once.
M CountryRows(const std::string& bmid, const Value& period) {
  return M{{"bmid", bmid},
           {"period", period},
           {"country", M{{"$nin", toolkit::List{Value("GLOBAL")}}}},
           {"$and", toolkit::List{Value(M{{"country", M{{"$ne", "AME"}}}}), Value(M{{"country", M{{"$ne", "ASA"}}}}),
                                  Value(M{{"country", M{{"$ne", "GCNA"}}}})}}};
}

// Per metric: its global rows by period, then this year's and last year's countries at the chosen month.
void BM_RankingFloor(benchmark::State& state) {
  const auto db = gSession.DB(gDatabase);
  const auto data = db.C("BusinessMetricsData");
  mongo::FindOptions ordered;
  ordered.sort = Doc(M{{"period", 1}});
  for (auto _ : state) {
    size_t n = 0;
    auto t = std::chrono::steady_clock::now();
    {
      mongo::FindOptions bySeq;
      bySeq.sort = Doc(M{{"seq", 1}});
      auto [cur, err] = db.C(CategoryTable()).Find(mongo::Document(), bySeq);
      if (err) state.SkipWithError(err.Text().c_str());
      // All drains the cursor, so the part's time covers fetching the rows and not just sending
      // the query. From the seeded rows n ends at 10 + 100 * (24 + 39 + 39) = 10,210.
      n += cur.All().first.size();
    }
    gRankingParts.categories += Since(t);
    for (const auto& id : gMetricIds) {
      t = std::chrono::steady_clock::now();
      auto [cur, err] = data.Find(Doc(M{{"bmid", id}, {"majorregion", "GLOBAL"}, {"country", "GLOBAL"}}), ordered);
      auto refs = cur.All().first;
      n += refs.size();
      gRankingParts.reference += Since(t);
      // Index 23 is December 2024 and index 11 is December 2023, the same month twelve rows
      // earlier.
      const Value chosen(MonthAt(kMonths - 1)), lastYear(MonthAt(kMonths - 13));
      t = std::chrono::steady_clock::now();
      {
        auto [c, e] = data.Find(Doc(CountryRows(id, chosen)));
        n += c.All().first.size();
      }
      gRankingParts.thisYear += Since(t);
      t = std::chrono::steady_clock::now();
      {
        auto [c, e] = data.Find(Doc(CountryRows(id, lastYear)));
        n += c.All().first.size();
      }
      gRankingParts.lastYear += Since(t);
    }
    ++gRankingParts.runs;
    benchmark::DoNotOptimize(n);
  }
}

// The definitions and the region master (twice: once for each operation), then per country the month's
// row this year and last year, and the whole year of rows for the ranking.
void BM_AnalysisFloor(benchmark::State& state) {
  const auto db = gSession.DB(gDatabase);
  const auto data = db.C("BusinessMetricsData");
  mongo::FindOptions newest;
  newest.sort = Doc(M{{"period", -1}});
  mongo::FindOptions first = newest;
  first.limit = 1;
  const Value month(toolkit::Time::Date(kYear, 6, 1)), lastMonth(toolkit::Time::Date(kYear - 1, 6, 1));
  for (auto _ : state) {
    size_t n = 0;
    auto t = std::chrono::steady_clock::now();
    for (int pass = 0; pass < 2; ++pass) {
      // The dotted path matches inside the metric array, so the find returns the whole category
      // that contains BM15.
      auto [defs, err] = db.C(CategoryTable()).Find(Doc(M{{"businessmetric.id", kMetric}}));
      n += defs.All().first.size();
      auto [regions, rerr] = db.C("Region").Find(mongo::Document());
      n += regions.All().first.size();
    }
    gAnalysisParts.setup += Since(t);
    t = std::chrono::steady_clock::now();
    // Makes 2 * 39 = 78 separate finds of one row each, one after the other.
    for (const Value* p : {&month, &lastMonth})
      for (const auto& c : gCountryNames) {
        auto [cur, err] = data.Find(Doc(M{{"country", c}, {"period", *p}, {"bmid", kMetric}}), first);
        n += cur.All().first.size();
      }
    gAnalysisParts.months += Since(t);
    t = std::chrono::steady_clock::now();
    for (const auto& c : gCountryNames) {
      // The year condition keeps 12 of a country's 24 rows, so this part reads 39 * 12 = 468 rows.
      auto [cur, err] = data.Find(Doc(M{{"country", c}, {"year", int64_t(kYear)}, {"bmid", kMetric}}), newest);
      n += cur.All().first.size();
    }
    gAnalysisParts.years += Since(t);
    ++gAnalysisParts.runs;
    benchmark::DoNotOptimize(n);
  }
}

// The names must equal those registered in main. A pair without results, such as one filtered out
// on the command line, prints no line.
void PrintRatios(const pxqbench::RunTimes& times) {
  auto r = times.Ratio("BM_MetricsRanking", "BM_RankingFloor");
  auto rs = times.Seconds("BM_MetricsRanking"), fs = times.Seconds("BM_RankingFloor");
  if (r && rs && fs) {
    const double runs = gRankingParts.runs > 0 ? double(gRankingParts.runs) : 1;
    std::printf("metrics ranking: route %.1f ms, floor %.1f ms (categories %.2f ms, global rows %.1f ms, this "
                "year %.1f ms, last year %.1f ms), ratio %.2f (target at most 3.00)\n",
                *rs * 1e3, *fs * 1e3, gRankingParts.categories / runs * 1e3, gRankingParts.reference / runs * 1e3,
                gRankingParts.thisYear / runs * 1e3, gRankingParts.lastYear / runs * 1e3, *r);
  }
  r = times.Ratio("BM_Analysis", "BM_AnalysisFloor");
  rs = times.Seconds("BM_Analysis");
  fs = times.Seconds("BM_AnalysisFloor");
  if (r && rs && fs) {
    const double runs = gAnalysisParts.runs > 0 ? double(gAnalysisParts.runs) : 1;
    std::printf("country analysis and full-year ranking: route %.1f ms, floor %.1f ms (definitions and region "
                "master %.2f ms, month rows %.1f ms, year rows %.1f ms), ratio %.2f (target at most 3.00)\n",
                *rs * 1e3, *fs * 1e3, gAnalysisParts.setup / runs * 1e3, gAnalysisParts.months / runs * 1e3,
                gAnalysisParts.years / runs * 1e3, *r);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Seed();
  // Warm both sides once, then interleave them.
  benchmark::RegisterBenchmark("BM_MetricsRanking", BM_MetricsRanking)->Unit(benchmark::kMillisecond)->Iterations(1);
  benchmark::RegisterBenchmark("BM_RankingFloor", BM_RankingFloor)->Unit(benchmark::kMillisecond)->Iterations(1);
  benchmark::RegisterBenchmark("BM_Analysis", BM_Analysis)->Unit(benchmark::kMillisecond)->Iterations(1);
  benchmark::RegisterBenchmark("BM_AnalysisFloor", BM_AnalysisFloor)->Unit(benchmark::kMillisecond)->Iterations(1);
  // Repeating short runs under the same names spreads slow drift of the machine over route and
  // floor alike, with nine iterations for each name after the warm-up.
  for (int round = 0; round < 3; ++round) {
    benchmark::RegisterBenchmark("BM_MetricsRanking", BM_MetricsRanking)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("BM_RankingFloor", BM_RankingFloor)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("BM_Analysis", BM_Analysis)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("BM_AnalysisFloor", BM_AnalysisFloor)->Unit(benchmark::kMillisecond)->Iterations(3);
  }
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  // Reads the times the run has just collected, so it must follow RunSpecifiedBenchmarks.
  PrintRatios(times);
  Server::Shutdown();
  benchmark::Shutdown();
  return 0;
}
