// A category save adding 10 new key metrics in an application of 200 region rows (24,120 staged rows
// seeded), over loopback HTTP through the whole route, next to inserting the same rows directly on the
// client API, as a ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "apps/duv-ev/models/metric_data.h"
#include "apps/duv-ev/models/scorecard.h"
#include "common/ratio.h"
#include "common/store_seed.h"
#include "dalven/dbc/mongo/codec.h"
#include "dalven/query.h"
#include "duvev_controllers/fixture.h"
#include "duvev_controllers/server_access.h"
#include "mongo/session.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace {

using pxqbench::Exec;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

constexpr int kYear = 2024;
// Each metric gets a row per region plus one for GLOBAL, for each month: 10 x 201 x 12 = 24,120.
constexpr int kRegionRows = 200;
constexpr int kNewMetrics = 10;

using Server = duvev_controllers_test::ServerAccess;

Server::Browser gBrowser;
const std::string kApp = duvev_controllers_test::kAppA;
std::string gBody;
mongo::Session gSession;

std::string Table(const std::string& base) { return "tb_" + kApp + "_" + base; }
std::string Categories() { return "tb_" + kApp + "_" + std::to_string(kYear) + "_BusinessDriverL1"; }

// The category without key metrics and no staged rows.
void Reset() {
  // Both benchmarks call this with the clock paused, so each iteration starts from an empty
  // staging table. The Id of 1 is the one the posted body names.
  duvev::BusinessDriverL1Model category;
  category.Id = 1;
  category.Idx = "BD1";
  category.Name = "Bench category";
  category.Seq = 1;
  category.BusinessMetric = duvev::NullableList<duvev::BusinessMetric>::Empty();
  Exec(Server::app_->NewQuery()->From(Categories())->Save(), M{{"data", Value(&category)}});
  // No filter, so the delete covers the whole table.
  Exec(Server::app_->NewQuery()->From(Table("BusinessMetricsDataTemp"))->Delete());
}

// SetUpTestSuite comes first because the connection, the URL encoder and the login below all go
// through Server. The request body is built once and posted unchanged in each iteration.
void Seed() {
  Server::SetUpTestSuite();
  List regions;
  for (int i = 0; i < kRegionRows; ++i)
    regions.emplace_back(M{{"_id", Value(toolkit::ObjectId::New())}, {"Major_Region", "R" + std::to_string(i % 5)},
                           {"Region", "R"}, {"Country", "C" + std::to_string(i)}, {"CountryCode", "K" + std::to_string(i)},
                           {"isdeleted", false}});
  Exec(Server::app_->NewQuery()->From(Table("Region"))->Insert(), M{{"data", Value(regions)}});
  List metrics;
  for (int m = 0; m < kNewMetrics; ++m)
    metrics.emplace_back(M{{"Id", ""}, {"DataPoint", "Metric " + std::to_string(m)}, {"MetricType", "NUMERIC"},
                           {"ValueType", 1}, {"OrderIndex", m}});
  // The key is the encoded URL with its leading ModulesURL cut off by length.
  gBody = toolkit::Jsonify(Value(M{{"Id", 1}, {"BusinessMetric", Value(metrics)}, {"SCYear", kYear},
                                   {"Key", Server::base_->EncodeURL(kApp, "scorecardinitiative")
                                               .substr(Server::base_->ModulesURL.size())}}));
  gBrowser = Server::Login("dora");
  gSession = pxqbench::OpenSession(Server::StoreHost());
}

// Times the full round trip, including the server's work and the parsing of the answer. A failure
// is read from the JSON, and IsMap guards the access to IsError.
void BM_SaveTenNewMetrics(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Reset();
    state.ResumeTiming();
    auto a = Server::Post(gBrowser, "/duv-ev/scorecard/savebusinessmetrics", gBody);
    if (!a.json.IsMap() || a.json.AsM().Get("IsError").Bool()) state.SkipWithError("the save failed");
  }
}
BENCHMARK(BM_SaveTenNewMetrics)->Unit(benchmark::kMillisecond)->Iterations(3);

// The baseline bypasses the server but still builds and encodes its rows on the clock, since
// timing resumes before the loops.
void BM_InsertTheSameRows(benchmark::State& state) {
  const auto coll = gSession.DB("duvevapp").C(Table("BusinessMetricsDataTemp"));
  for (auto _ : state) {
    state.PauseTiming();
    Reset();
    state.ResumeTiming();
    std::vector<mongo::Document> docs;
    for (int m = 0; m < kNewMetrics; ++m)
      for (int r = 0; r <= kRegionRows; ++r)
        for (int month = 1; month <= 12; ++month) {
          // The region loop runs one step past the last region, and that extra pass becomes the
          // GLOBAL row. Metric is the outermost loop, so each metric's rows lie next to each
          // other, which the slicing below depends on.
          duvev::BusinessMetricsDataTempModel row = duvev::NewBusinessMetricsDataTempModel();
          row.BMId = "BM" + std::to_string(m);
          row.Period = toolkit::Time::Date(kYear, month, 1);
          row.Country = r == kRegionRows ? "GLOBAL" : "C" + std::to_string(r);
          row.ActualYTD = row.Budget = row.Target = row.Baseline = 130895111188.0;
          docs.push_back(dalven::dbc::mongo::EncodeDocument(Value(&row)).first);
        }
    // One InsertMany per metric: each slice holds 12 x 201 = 2,412 documents, so ten calls cover
    // the 24,120. The total is an exact multiple of the step, so the end iterator never passes the
    // end of docs.
    for (size_t i = 0; i < docs.size(); i += 12 * (kRegionRows + 1)) {
      std::vector<mongo::Document> one(docs.begin() + i, docs.begin() + i + 12 * (kRegionRows + 1));
      if (auto err = coll.InsertMany(one).second) state.SkipWithError(err.Text().c_str());
    }
  }
}
BENCHMARK(BM_InsertTheSameRows)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// The data must be in place before the benchmarks run. The ratio prints only if Ratio returns a
// value, and the server shuts down after the last request.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Seed();
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  if (auto r = times.Ratio("BM_SaveTenNewMetrics", "BM_InsertTheSameRows"))
    std::printf("save of 10 new key metrics / inserting their staged rows directly: %.2f\n", *r);
  Server::Shutdown();
  benchmark::Shutdown();
  return 0;
}
