// The scorecard analysis of one key metric (countries of a month against last year, and the full-year
// ranking) over 150 countries with two years of monthly rows, over loopback HTTP through the whole
// route, next to the same finds sent directly on the client API, as a ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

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

using pxqbench::Encoded;
using pxqbench::Exec;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

constexpr int kYear = 2024;
constexpr int kCountries = 150;

using Server = duvev_controllers_test::ServerAccess;

Server::Browser gBrowser;
const std::string kApp = duvev_controllers_test::kAppA;
std::string gBody;
mongo::Session gSession;

std::string Table(const std::string& base) { return "tb_" + kApp + "_" + base; }
std::string Definitions() { return "tb_" + kApp + "_" + std::to_string(kYear) + "_BusinessDriverL1"; }
std::string Country(int i) { return "C" + std::to_string(i); }

void Seed() {
  Server::SetUpTestSuite();
  duvev::BusinessMetric metric;
  metric.Id = "BM1";
  metric.DataPoint = "Bench metric";
  metric.MetricType = "NUMERIC";
  metric.ValueType = 1;
  duvev::BusinessDriverL1Model category;
  category.Id = 1;
  category.Idx = "BD1";
  category.Name = "Bench category";
  category.Seq = 1;
  category.BusinessMetric = {metric};
  Exec(Server::app_->NewQuery()->From(Definitions())->Save(), M{{"data", Value(&category)}});
  List regions;
  for (int i = 0; i < kCountries; ++i)
    regions.emplace_back(M{{"_id", Value(toolkit::ObjectId::New())}, {"Major_Region", "R" + std::to_string(i % 5)},
                           {"Country", Country(i)}});
  for (int r = 0; r < 5; ++r)
    regions.emplace_back(M{{"_id", Value(toolkit::ObjectId::New())}, {"Major_Region", "R" + std::to_string(r)},
                           {"Country", "R" + std::to_string(r)}});
  Exec(Server::app_->NewQuery()->From(Table("Region"))->Insert(), M{{"data", Value(regions)}});
  for (int year : {kYear - 1, kYear}) {
    std::vector<duvev::BusinessMetricsDataModel> rows;
    for (int i = 0; i < kCountries; ++i)
      for (int month = 1; month <= 12; ++month) {
        duvev::BusinessMetricsDataModel row = duvev::NewBusinessMetricsDataModel();
        row.BMId = "BM1";
        row.Country = Country(i);
        row.CountryCode = "K" + std::to_string(i);
        row.MajorRegion = row.Region = "R" + std::to_string(i % 5);
        row.Year = year;
        row.Period = toolkit::Time::Date(year, month, 1);
        row.Target = 100;
        row.ActualYTD = 50 + (i * 7 + month) % 90;
        row.RAG = "green";
        rows.push_back(std::move(row));
      }
    Exec(Server::app_->NewQuery()->From(Table("BusinessMetricsData"))->Insert(), M{{"data", Value(rows)}});
  }
  gBody = toolkit::Jsonify(Value(M{{"BusinessMetrics", "BM1"}, {"Period", std::to_string(kYear) + "0301"},
                                   {"SCYear", kYear},
                                   {"Key", Server::base_->EncodeURL(kApp, "scorecardinitiative")
                                               .substr(Server::base_->ModulesURL.size())}}));
  gBrowser = Server::Login("ann");
  gSession = pxqbench::OpenSession(Server::StoreHost());
}

void BM_ScorecardAnalysis(benchmark::State& state) {
  for (auto _ : state) {
    auto a = Server::Post(gBrowser, "/duv-ev/scorecardanalysis/getdata", gBody);
    if (!a.json.IsMap() || a.json.AsM().Get("IsError").Bool()) state.SkipWithError("the analysis failed");
    benchmark::DoNotOptimize(a.body.size());
  }
}
BENCHMARK(BM_ScorecardAnalysis)->Unit(benchmark::kMillisecond)->Iterations(5);

// Both operations' definition and geography finds, then per country the month's first row, last
// year's first row and the year's rows.
void BM_SameFindsDirectly(benchmark::State& state) {
  const auto db = gSession.DB("duvevapp");
  const auto data = db.C(Table("BusinessMetricsData"));
  mongo::FindOptions first, all;
  first.sort = Encoded(M{{"period", -1}});
  first.limit = 1;
  all.sort = first.sort;
  for (auto _ : state) {
    size_t n = 0;
    for (int pass = 0; pass < 2; ++pass) {
      auto [dcur, derr] = db.C(Definitions()).Find(Encoded(M{{"businessmetric.id", Value(M{{"$eq", "BM1"}})}}));
      if (derr) state.SkipWithError(derr.Text().c_str());
      n += dcur.All().first.size();
      auto [gcur, gerr] = db.C(Table("Region")).Find(mongo::Document());
      if (gerr) state.SkipWithError(gerr.Text().c_str());
      n += gcur.All().first.size();
    }
    for (int step = 0; step < 3; ++step)
      for (int i = 0; i < kCountries; ++i) {
        M second = step == 2 ? M{{"year", Value(M{{"$eq", kYear}})}}
                             : M{{"period", Value(M{{"$eq", Value(toolkit::Time::Date(kYear - step, 3, 1))}})}};
        mongo::Document filter = Encoded(M{{"$and", Value(List{Value(M{{"country", Value(M{{"$eq", Country(i)}})}}),
                                                         Value(second), Value(M{{"bmid", Value(M{{"$eq", "BM1"}})}})})}});
        auto [cur, err] = data.Find(filter, step == 2 ? all : first);
        if (err) state.SkipWithError(err.Text().c_str());
        n += cur.All().first.size();
      }
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_SameFindsDirectly)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Seed();
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  if (auto r = times.Ratio("BM_ScorecardAnalysis", "BM_SameFindsDirectly"))
    std::printf("scorecard analysis of one metric over %d countries / the same finds directly: %.2f (target at most 1.5)\n",
                kCountries, *r);
  Server::Shutdown();
  benchmark::Shutdown();
  return 0;
}
