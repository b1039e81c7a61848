// The scorecard grid of a year of 100 key metrics with 40 countries in 5 major regions and 12 months of
// published rows, over loopback HTTP through the whole route in the whole-bank scope, next to reading
// the same rows with one find per collection on the client API, as a ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/duv-ev/models/application.h"
#include "apps/duv-ev/models/config.h"
#include "apps/duv-ev/models/metric_data.h"
#include "apps/duv-ev/models/scorecard.h"
#include "common/ratio.h"
#include "common/store_seed.h"
#include "dalven/query.h"
#include "duvev_controllers/fixture.h"
#include "duvev_controllers/server_access.h"
#include "mongo/session.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

constexpr int kYear = 2024;
// Together with the constants below this sets the row count: 1 GLOBAL, 5 major region and 40
// country rows make 46 per metric and month, or 55,200 over 100 metrics and 12 months.
constexpr int kMetrics = 100;
constexpr int kRegions = 5;
constexpr int kCountriesPerRegion = 8;
constexpr int kMonths = 12;

using Server = duvev_controllers_test::ServerAccess;

Server::Browser gBrowser;
const std::string kApp = duvev_controllers_test::kAppA;
std::string gBody;
mongo::Session gSession;

std::string Table(const std::string& base) { return "tb_" + kApp + "_" + base; }

// Inserts a whole list with a single query on the application's connection.
void InsertAll(const std::string& table, const Value& docs) {
  pxqbench::Exec(Server::app_->NewQuery()->From(table)->Insert(), M{{"data", docs}});
}

// Stores the regions, metric rows, periods, category and application record, then logs in and
// opens the client session. Everything is stored before the first benchmark, and both benchmarks
// only read it.
void Seed() {
  Server::SetUpTestSuite();
  List regions, periods;
  std::vector<duvev::BusinessMetricsDataModel> rows;
  for (int r = 0; r < kRegions; ++r)
    for (int c = 0; c < kCountriesPerRegion; ++c)
      regions.emplace_back(M{{"_id", Value(toolkit::ObjectId::New())}, {"Major_Region", "R" + std::to_string(r)},
                             {"Country", "C" + std::to_string(r) + "-" + std::to_string(c)}, {"isdeleted", false}});
  duvev::BusinessDriverL1Model category;
  category.Id = 1;
  category.Idx = "BD1";
  category.Name = "Bench category";
  category.Seq = 1;
  category.BusinessMetric = duvev::NullableList<duvev::BusinessMetric>::Empty();
  for (int m = 0; m < kMetrics; ++m) {
    duvev::BusinessMetric metric;
    metric.Id = "BM" + std::to_string(m);
    metric.MetricType = "NUMERIC";
    metric.ValueType = 1;
    category.BusinessMetric.push_back(metric);
    // Appends one published row for the current metric. It captures by reference, so it has to be
    // defined inside the metric loop, where metric is alive.
    auto row = [&](const std::string& country, const std::string& major, int month) {
      duvev::BusinessMetricsDataModel d = duvev::NewBusinessMetricsDataModel();
      d.BMId = metric.Id;
      d.Country = d.CountryCode = country;
      d.MajorRegion = d.Region = major;
      d.Year = kYear;
      d.Period = toolkit::Time::Date(kYear, month, 1);
      // Varies by month and metric, so cells can be told apart: metric 7 in March gets 37.
      d.ActualYTD = 10 * month + m;
      d.Budget = 100;
      d.RAG = "green";
      rows.push_back(std::move(d));
    };
    for (int month = 1; month <= kMonths; ++month) {
      // Each month gets rows at three levels. GLOBAL and the major regions carry their own name as
      // both country and major region, while a country row such as C2-5 names R2 as its major
      // region.
      row("GLOBAL", "GLOBAL", month);
      for (int r = 0; r < kRegions; ++r) {
        row("R" + std::to_string(r), "R" + std::to_string(r), month);
        for (int c = 0; c < kCountriesPerRegion; ++c)
          row("C" + std::to_string(r) + "-" + std::to_string(c), "R" + std::to_string(r), month);
      }
    }
    // One period record per metric, at December, the last month seeded. Its _id joins year, scope
    // and metric, as in 2024|GLOBAL|BM7, which keeps the ids unique.
    periods.emplace_back(M{{"_id", std::to_string(kYear) + "|GLOBAL|" + metric.Id}, {"year", kYear},
                           {"country", "GLOBAL"}, {"bmid", metric.Id},
                           {"period", Value(toolkit::Time::Date(kYear, kMonths, 1))}});
  }
  InsertAll(Table("Region"), Value(regions));
  InsertAll(Table("BusinessMetricsData"), Value(rows));
  InsertAll(Table("ScorecardPeriod"), Value(periods));
  pxqbench::Exec(Server::app_->NewQuery()->From("tb_" + kApp + "_" + std::to_string(kYear) + "_BusinessDriverL1")->Save(),
                 M{{"data", Value(&category)}});
  // The application switches both cell kinds on.
  duvev::ApplicationModel app;
  // The record's id is parsed from the same hex string that forms the table names, which ties
  // these settings to the tables seeded above.
  toolkit::ObjectId::FromHex(kApp, &app.ID);
  app.Name = "Bench";
  for (const char* cf : {"CF39", "CF40"}) {
    duvev::ConfigGeneralModel c;
    c.ID = cf;
    c.Enable = true;
    app.ConfigScorecard.push_back(c);
  }
  // Saved through the base context, unlike the tables above, which go through the application's
  // connection. An error throws and ends the run before anything is timed.
  if (auto err = Server::base_->Ctx->Save(app)) throw std::runtime_error(err.Text());
  gBrowser = Server::Login("ann");
  gBody = toolkit::Jsonify(Value(M{{"SCYear", kYear}, {"Key", Server::base_->EncodeURL(kApp, "scorecardinitiative")
                                                                   .substr(Server::base_->ModulesURL.size())}}));
  gSession = pxqbench::OpenSession(Server::StoreHost());
}

// Besides the error flag it checks that Data holds exactly one item, in line with the single
// category seeded, so an empty grid can't pass as a fast one.
void BM_ScorecardGrid(benchmark::State& state) {
  for (auto _ : state) {
    auto a = Server::Post(gBrowser, "/duv-ev/scorecard/getdata", gBody);
    if (!a.json.IsMap() || a.json.AsM().Get("IsError").Bool() || a.json.AsM().Get("Data").Items().size() != 1)
      state.SkipWithError("the grid failed");
  }
}
BENCHMARK(BM_ScorecardGrid)->Unit(benchmark::kMillisecond)->Iterations(3);

// The baseline reads the four collections in full, one after another, with no joining or shaping
// of the rows. The seeded data comes to 1 category, 40 regions, 100 periods and 55,200 metric
// rows.
void BM_SameRowsOneFindEach(benchmark::State& state) {
  const auto db = gSession.DB("duvevapp");
  for (auto _ : state) {
    size_t n = 0;
    for (const std::string& t : {"tb_" + kApp + "_" + std::to_string(kYear) + "_BusinessDriverL1", Table("Region"),
                                 Table("ScorecardPeriod"), Table("BusinessMetricsData")}) {
      // The empty document matches everything, and All drains the cursor, so the whole transfer is
      // timed and not just the first batch.
      auto [cur, err] = db.C(t).Find(mongo::Document());
      if (err) state.SkipWithError(err.Text().c_str());
      auto [docs, ferr] = cur.All();
      n += docs.size();
    }
    // Using the count keeps the compiler from treating the sum as unused.
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_SameRowsOneFindEach)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// Seeds once for both benchmarks and hands RunTimes to the library as the reporter, from which the
// ratio is then taken. With one of the two filtered out there is no pair to compare.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Seed();
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  if (auto r = times.Ratio("BM_ScorecardGrid", "BM_SameRowsOneFindEach"))
    std::printf("scorecard grid / the same rows read with one find per collection: %.2f\n", *r);
  Server::Shutdown();
  benchmark::Shutdown();
  return 0;
}
