// The ranking of every key metric of a year: 60 metrics over 150 countries with two years of monthly
// rows, over loopback HTTP through the whole route, next to the same three finds per metric (reference
// rows, this year's and last year's countries) sent directly on the client API, as a ratio.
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
constexpr int kMetrics = 60;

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
  duvev::BusinessDriverL1Model category;
  category.Id = 1;
  category.Idx = "BD1";
  category.Name = "Bench category";
  category.Seq = 1;
  category.BusinessMetric = duvev::NullableList<duvev::BusinessMetric>::Empty();
  for (int m = 0; m < kMetrics; ++m) {
    duvev::BusinessMetric metric;
    metric.Id = "BM" + std::to_string(m);
    metric.DataPoint = "Bench metric " + std::to_string(m);
    metric.MetricType = "NUMERIC";
    metric.ValueType = m % 2;
    category.BusinessMetric.push_back(metric);
  }
  Exec(Server::app_->NewQuery()->From(Definitions())->Save(), M{{"data", Value(&category)}});
  List regions;
  for (int i = 0; i < kCountries; ++i)
    regions.emplace_back(M{{"_id", Value(toolkit::ObjectId::New())}, {"Major_Region", "R" + std::to_string(i % 5)},
                           {"Country", Country(i)}});
  for (int r = 0; r < 5; ++r)
    regions.emplace_back(M{{"_id", Value(toolkit::ObjectId::New())}, {"Major_Region", "R" + std::to_string(r)},
                           {"Country", "R" + std::to_string(r)}});
  Exec(Server::app_->NewQuery()->From(Table("Region"))->Insert(), M{{"data", Value(regions)}});
  for (int metric = 0; metric < kMetrics; ++metric)
  for (int year : {kYear - 1, kYear}) {
    std::vector<duvev::BusinessMetricsDataModel> rows;
    for (int i = 0; i <= kCountries; ++i)
      for (int month = 1; month <= 12; ++month) {
        duvev::BusinessMetricsDataModel row = duvev::NewBusinessMetricsDataModel();
        row.BMId = "BM" + std::to_string(metric);
        row.Country = i == kCountries ? "GLOBAL" : Country(i);
        row.CountryCode = i == kCountries ? "GLOBAL" : "K" + std::to_string(i);
        row.MajorRegion = row.Region = i == kCountries ? "GLOBAL" : "R" + std::to_string(i % 5);
        row.Year = year;
        row.Period = toolkit::Time::Date(year, month, 1);
        row.Target = 100;
        row.ActualYTD = 50 + (i * 7 + month) % 90;
        row.RAG = "green";
        rows.push_back(std::move(row));
      }
    Exec(Server::app_->NewQuery()->From(Table("BusinessMetricsData"))->Insert(), M{{"data", Value(rows)}});
  }
  gBody = toolkit::Jsonify(Value(M{{"SCYear", kYear},
                                   {"Key", Server::base_->EncodeURL(kApp, "scorecardinitiative")
                                               .substr(Server::base_->ModulesURL.size())}}));
  gBrowser = Server::Login("ann");
  gSession = pxqbench::OpenSession(Server::StoreHost());
}

void BM_MetricsRanking(benchmark::State& state) {
  for (auto _ : state) {
    auto a = Server::Post(gBrowser, "/duv-ev/scorecardanalysis/getmetricsrankingdata", gBody);
    if (!a.json.IsMap() || a.json.AsM().Get("IsError").Bool() || a.json.AsM().Get("Data").Items().size() != kMetrics)
      state.SkipWithError("the ranking failed");
    benchmark::DoNotOptimize(a.body.size());
  }
}
BENCHMARK(BM_MetricsRanking)->Unit(benchmark::kMillisecond)->Iterations(1);

// Per metric: its global rows in period order, December's countries this year and last year.
void BM_SameFindsDirectly(benchmark::State& state) {
  const auto data = gSession.DB("duvevapp").C(Table("BusinessMetricsData"));
  mongo::FindOptions byPeriod;
  byPeriod.sort = Encoded(M{{"period", 1}});
  auto eq = [](const Value& v) { return Value(M{{"$eq", v}}); };
  List notTotals{Value(M{{"country", Value(M{{"$nin", Value(List{Value("GLOBAL")})}})}})};
  for (int r = 0; r < 5; ++r) notTotals.push_back(Value(M{{"country", Value(M{{"$ne", "R" + std::to_string(r)}})}}));
  for (auto _ : state) {
    size_t n = 0;
    for (int m = 0; m < kMetrics; ++m) {
      const std::string id = "BM" + std::to_string(m);
      auto [rcur, rerr] = data.Find(
          Encoded(M{{"$and", Value(List{Value(M{{"bmid", eq(Value(id))}}), Value(M{{"majorregion", eq(Value("GLOBAL"))}}),
                                    Value(M{{"country", eq(Value("GLOBAL"))}}),
                                    Value(M{{"actualytd", Value(M{{"$ne", 130895111188.0}})}})})}}),
          byPeriod);
      if (rerr) state.SkipWithError(rerr.Text().c_str());
      n += rcur.All().first.size();
      for (int year : {kYear, kYear - 1}) {
        List all{Value(M{{"period", eq(Value(toolkit::Time::Date(year, 12, 1)))}}), Value(M{{"bmid", eq(Value(id))}})};
        for (const auto& f : notTotals) all.push_back(f);
        auto [cur, err] = data.Find(Encoded(M{{"$and", Value(all)}}));
        if (err) state.SkipWithError(err.Text().c_str());
        n += cur.All().first.size();
      }
    }
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_SameFindsDirectly)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Seed();
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  if (auto r = times.Ratio("BM_MetricsRanking", "BM_SameFindsDirectly"))
    std::printf("ranking of %d metrics over %d countries / the same finds directly: %.2f (target at most 1.5)\n",
                kMetrics, kCountries, *r);
  Server::Shutdown();
  benchmark::Shutdown();
  return 0;
}
