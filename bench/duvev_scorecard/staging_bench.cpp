// The staged values grid of one key metric over 200 geographies and 12 months, over loopback HTTP
// through the whole route, next to one find of the same staged rows on the client API; as a ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "apps/duv-ev/models/metric_data.h"
#include "apps/duv-ev/models/scorecard.h"
#include "common/ratio.h"
#include "common/store_seed.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "duvev_controllers/fixture.h"
#include "duvev_controllers/server_access.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// Keep this a multiple of 20. Seed groups geographies into major regions by i / 20, and the grid
// check expects kGeographies / 20 of them. With 200 both give 10 (R0 to R9), but 210 would seed 11
// regions and still expect 10.
constexpr int kGeographies = 200;
constexpr int kYear = 2024;

using Server = duvev_controllers_test::ServerAccess;

Server::Browser gBrowser;
const std::string kApp = duvev_controllers_test::kAppA;
std::string gBody;
// Grows by one for each staged row saved, to 200 * 12 = 2400, which is the number the plain find
// must return.
size_t gRows = 0;

// SetUpTestSuite comes first because the lines after it use Server::app_ and Server::base_. The
// seeding runs once, outside any timed loop, and leaves the login and the request body in globals
// that every iteration reuses.
void Seed() {
  Server::SetUpTestSuite();
  List regions;
  for (int i = 0; i < kGeographies; ++i) {
    regions.emplace_back(M{{"_id", Value(toolkit::ObjectId::New())}, {"Major_Region", "R" + std::to_string(i / 20)},
                           {"Region", "S"}, {"Country", "C" + std::to_string(i)}, {"CountryCode", "K" + std::to_string(i)}});
    for (int m = 1; m <= 12; ++m) {
      duvev::BusinessMetricsDataTempModel r = duvev::NewBusinessMetricsDataTempModel();
      r.BMId = "BM1";
      // The staged row names its geography by code alone, so the code has to equal the CountryCode
      // of the region document added in the same pass.
      r.CountryCode = "K" + std::to_string(i);
      r.Year = kYear;
      r.Period = toolkit::Time::Date(kYear, m, 1);
      r.ActualYTD = i + m;
      pxqbench::Exec(Server::app_->NewQuery()->From("tb_" + kApp + "_BusinessMetricsDataTemp")->Save(),
                     M{{"data", Value(&r)}});
      ++gRows;
    }
  }
  duvev_controllers_test::InsertDocuments(Server::app_, "tb_" + kApp + "_Region", regions);
  duvev::BusinessDriverL1Model category;
  category.Id = 1;
  category.Idx = "BD1";
  category.Seq = 1;
  duvev::BusinessMetric metric;
  // The same id is on the staged rows, in the request body and in the filter of the plain find, so
  // a change here has to be made in all of them.
  metric.Id = "BM1";
  metric.DataPoint = "Deposits";
  metric.MetricType = "NUMERIC";
  category.BusinessMetric.push_back(metric);
  pxqbench::Exec(Server::app_->NewQuery()->From("tb_" + kApp + "_" + std::to_string(kYear) + "_BusinessDriverL1")->Save(),
                 M{{"data", Value(&category)}});
  auto all = Value(M{{"read", true}});
  Server::InsertAcl("acl_accessibility", M{{"_id", Value(toolkit::ObjectId::New())},
                                           {"roleid", "SS_APP_" + kApp + "_ADMIN"},
                                           {"accessid", "SS_APP_" + kApp + "_METRICVALIDATION"},
                                           {"allowstatus", true}, {"global", all}, {"region", all}, {"country", all}});
  gBrowser = Server::Login("dora");
  // The key is what is left of the encoded address once the leading ModulesURL.size() characters
  // are cut off.
  const std::string key = Server::base_->EncodeURL(kApp, "metricvalidation").substr(Server::base_->ModulesURL.size());
  gBody = toolkit::JsonString(Value(M{{"SCYear", kYear}, {"BMID", "BM1"}, {"Key", key}}));
}

void BM_GetDataList(benchmark::State& state) {
  for (auto _ : state) {
    auto a = Server::Post(gBrowser, "/duv-ev/stagingarea/getdatalist", gBody);
    // The grid must hold one row per geography, one per major region and one more for the total:
    // 200 + 10 + 1 = 211. An answer of another size marks the run as failed, so a short grid
    // cannot pass as a fast one.
    if (!a.json.IsMap() || a.json.AsM().Get("IsError").Bool() ||
        a.json.AsM().Get("Data").Items().size() != size_t(kGeographies + 1 + kGeographies / 20))
      state.SkipWithError("the grid failed");
  }
}
BENCHMARK(BM_GetDataList)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OneFindOfTheStagedRows(benchmark::State& state) {
  for (auto _ : state) {
    // Declared inside the loop so that each pass starts empty and pays for its own allocation.
    std::vector<duvev::BusinessMetricsDataTempModel> rows;
    auto q = Server::app_->NewQuery()
                 ->From("tb_" + kApp + "_BusinessMetricsDataTemp")
                 ->Where({dalven::Eq("bmid", "BM1"), dalven::Eq("year", int64_t(kYear))});
    auto [cur, err] = q->Cursor();
    // The order of the tests matters: the cursor is used only after the error and null tests, and
    // the size is compared only after Fetch has filled the rows.
    if (err || !cur || cur->Fetch(&rows, 0, true) || rows.size() != gRows) state.SkipWithError("the find failed");
    q->Close();
  }
}
BENCHMARK(BM_OneFindOfTheStagedRows)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Seed();
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  // The names are plain strings that have to follow the benchmark functions when those are
  // renamed. Nothing is printed if there is no ratio, as when a filter leaves one of the two out.
  if (auto r = times.Ratio("BM_GetDataList", "BM_OneFindOfTheStagedRows"))
    std::printf("grid of one metric over %d geographies / one find of its staged rows: %.2f (target at most 10)\n",
                kGeographies, *r);
  Server::Shutdown();
  benchmark::Shutdown();
  return 0;
}
